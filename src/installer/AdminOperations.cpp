/*
 * Collects place, move and remove steps in one ordered array and renders that array for a process
 * with administrator rights. The three adders append and return the list itself, so calls chain
 * and their order is the order of execution. toScript writes shell text whose rollback part grows
 * from placement to placement; toArguments writes plain words, which parse turns back into a list,
 * refusing the whole input at the first bad word or path.
 */
#include "installer/AdminOperations.h"

#include "installer/DiskLayout.h"

#include <grp.h>
#include <vector>

namespace
{
juce::String q (const juce::File& f) { return shellQuote (f.getFullPathName()); }

juce::String adminOwnership()
{
    // Systems without a "wheel" group give root's own group the installed files.
    return AdminOperations::wheelGroup().has_value() ? "root:wheel" : "root:root";
}
} // namespace

juce::String shellQuote (const juce::String& text)
{
    // A single quote cannot stand inside a single-quoted shell string, so each one closes the
    // string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return "'" + text.replace ("'", "'\\''") + "'";
}

AdminOperations& AdminOperations::place (const juce::File& source, const juce::File& target)
{
    operations.add ({ Kind::place, source, target });
    return *this;
}

AdminOperations& AdminOperations::move (const juce::File& from, const juce::File& to)
{
    operations.add ({ Kind::move, from, to });
    return *this;
}

AdminOperations& AdminOperations::remove (const juce::File& path)
{
    // The only path goes into from; the renderers do not read to for this kind.
    operations.add ({ Kind::remove, path, {} });
    return *this;
}

std::optional<gid_t> AdminOperations::wheelGroup()
{
    std::vector<char> buffer (16384);
    group entry {};
    group* found = nullptr;

    // A group that does not exist gives status 0 with a null result, so both are checked.
    if (::getgrnam_r ("wheel", &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return std::nullopt;
    return found->gr_gid;
}

juce::File AdminOperations::backupFor (const juce::File& target)
{
    return DiskLayout::backupFor (target);
}

juce::String AdminOperations::toScript() const
{
    juce::String script ("set -e\n");
    juce::String undo;
    juce::String removeBackups;

    for (const auto& op : operations)
    {
        if (op.kind == Kind::move)
        {
            script << "mv -T " << q (op.from) << " " << q (op.to) << "\n";
            continue;
        }

        if (op.kind == Kind::remove)
        {
            // With -f a path that does not exist is no failure, so set -e does not stop the script
            // here.
            script << "rm -rf " << q (op.from) << "\n";
            continue;
        }

        const auto& target = op.to;
        const auto backup = backupFor (target);

        // mv -T: an existing folder at the destination is replaced, never entered.
        script << "mkdir -p " << q (target.getParentDirectory()) << "\n"
               << "rm -rf " << q (backup) << "\n"
               << "if [ -e " << q (target) << " ] || [ -L " << q (target) << " ]; then mv -T " << q (target) << " " << q (backup) << "; fi\n"
               << "mv -T " << q (op.from) << " " << q (target) << " || { " << undo << " rm -rf " << q (target)
               << "; if [ -e " << q (backup) << " ]; then mv -T " << q (backup) << " " << q (target) << "; fi; exit 1; }\n"
               << "chown -R " << adminOwnership() << " " << q (target) << "\n"
               << "chmod -R go-w " << q (target) << "\n";

        // Added after this placement's own lines, so a failing mv carries the rollback of the
        // earlier placements and then its own. With X placed before Y, a failed mv onto Y takes
        // out X, restores X's backup, then does the same for Y. The closing semicolon lets the
        // next command follow directly.
        undo << "rm -rf " << q (target) << "; if [ -e " << q (backup) << " ]; then mv -T " << q (backup) << " " << q (target) << "; fi;";
        removeBackups << "rm -rf " << q (backup) << "\n";
    }

    // The backups go last: under set -e these lines are reached only when no earlier command has
    // stopped the script.
    return script + removeBackups;
}

juce::StringArray AdminOperations::toArguments() const
{
    juce::StringArray arguments;

    for (const auto& op : operations)
    {
        if (op.kind == Kind::place)
            arguments.addArray ({ "place", op.from.getFullPathName(), op.to.getFullPathName() });
        else if (op.kind == Kind::move)
            arguments.addArray ({ "move", op.from.getFullPathName(), op.to.getFullPathName() });
        else
            arguments.addArray ({ "remove", op.from.getFullPathName() });
    }

    return arguments;
}

juce::String AdminOperations::parse (const juce::StringArray& arguments, AdminOperations& result)
{
    // Cleared first and filled only at the end, so a refused list leaves it empty.
    result = {};
    AdminOperations parsed;

    for (int i = 0; i < arguments.size();)
    {
        const auto& name = arguments[i];
        const int pathCount = name == "place" || name == "move" ? 2 : name == "remove" ? 1
                                                                                       : 0;

        if (pathCount == 0)
            return "unknown operation \"" + name + "\"";

        // The last path's index must exist: "place" at 0 needs index 2, so two arguments are too
        // few and three suffice.
        if (i + pathCount >= arguments.size())
            return "\"" + name + "\" lacks a path";

        juce::Array<juce::File> paths;
        for (int p = 1; p <= pathCount; ++p)
        {
            const auto& path = arguments[i + p];
            if (! isPlainAbsolutePath (path))
                return "\"" + path + "\" is not a plain absolute path";
            paths.add (juce::File (path));
        }

        if (name == "place")
            parsed.place (paths[0], paths[1]);
        else if (name == "move")
            parsed.move (paths[0], paths[1]);
        else
            parsed.remove (paths[0]);

        i += pathCount + 1;
    }

    if (parsed.isEmpty())
        return "no operation given";

    result = parsed;
    return {};
}

bool AdminOperations::isPlainAbsolutePath (const juce::String& path)
{
    if (! path.startsWithChar ('/') || path == "/" || path.endsWithChar ('/'))
        return false;

    // The leading "/" is cut off first, as it would otherwise yield an empty first part. "/a//b"
    // splits into "a", "" and "b" and is refused.
    for (const auto& part : juce::StringArray::fromTokens (path.substring (1), "/", {}))
        if (part.isEmpty() || part == "." || part == "..")
            return false;

    return true;
}
