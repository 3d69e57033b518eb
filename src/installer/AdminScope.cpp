#include "installer/AdminScope.h"

#include "installer/InstallFolders.h"

#include <pwd.h>
#include <sys/stat.h>

namespace
{
bool isSymbolicLink (const juce::File& path)
{
    struct stat info
    {
    };
    return ::lstat (path.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** True when neither the folder nor any existing folder between it and the root is a
    symbolic link: what lies in it lies there in fact. */
bool realFolderPath (const juce::File& folder)
{
    for (auto f = folder; f.getParentDirectory() != f; f = f.getParentDirectory())
        if (isSymbolicLink (f))
            return false;
    return true;
}

juce::String quoted (const juce::File& f) { return "\"" + f.getFullPathName() + "\""; }
} // namespace

AdminScope AdminScope::forHome (const juce::File& home, const juce::StringPairArray& environment)
{
    const auto folders = InstallFolders::forHome (home, environment);

    AdminScope scope;
    scope.destinations = { folders.vst3, folders.apps };
    if (trustedFolder (folders.documents, folders.documents == home.getChildFile ("Documents"), home))
        scope.destinations.add (folders.reaktor);

    // "/opt" holds other programs too: an earlier copy there is removed through the shell
    // fallback, whose password dialog does not speak for the hub.
    scope.legacyFolders = folders.legacyFolders;

    if (trustedFolder (folders.cache, folders.cache == home.getChildFile (".cache"), home))
        scope.downloads = folders.downloads;

    return scope;
}

bool AdminScope::trustedFolder (const juce::File& folder, bool inUsualPlace, const juce::File& home)
{
    if (inUsualPlace)
        return true;

    // A folder named by the user's own settings: it must be theirs, so that nothing they
    // could not write themselves becomes a place the administrator writes to or takes from.
    struct stat folderInfo
    {
    };
    struct stat homeInfo
    {
    };
    return AdminOperations::isPlainAbsolutePath (folder.getFullPathName())
           && ::lstat (folder.getFullPathName().toRawUTF8(), &folderInfo) == 0 && S_ISDIR (folderInfo.st_mode)
           && ::stat (home.getFullPathName().toRawUTF8(), &homeInfo) == 0 && folderInfo.st_uid == homeInfo.st_uid
           && realFolderPath (folder);
}

juce::File AdminScope::homeOf (uid_t user)
{
    std::vector<char> buffer (16384);
    passwd entry {};
    passwd* found = nullptr;

    if (::getpwuid_r (user, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return {};

    const juce::String home (juce::CharPointer_UTF8 (found->pw_dir));
    return juce::File::isAbsolutePath (home) && home != "/" ? juce::File (home) : juce::File();
}

juce::String AdminScope::checkDirectlyIn (const juce::File& path, const juce::Array<juce::File>& folders) const
{
    const auto folder = path.getParentDirectory();

    if (! folders.contains (folder))
        return quoted (path) + " lies outside the hub's folders";

    if (! realFolderPath (folder))
        return quoted (folder) + " is reached through a symbolic link";

    return {};
}

juce::String AdminScope::check (const AdminOperations& list) const
{
    if (list.isEmpty())
        return "no operation given";

    auto removable = destinations;
    removable.addArray (legacyFolders);

    for (const auto& op : list.getOperations())
    {
        juce::String refused;

        if (op.kind == AdminOperations::Kind::place)
        {
            if (downloads == juce::File() || ! op.from.isAChildOf (downloads))
                refused = quoted (op.from) + " does not come from the hub's downloads";
            else if (! realFolderPath (op.from.getParentDirectory()) || isSymbolicLink (op.from))
                refused = quoted (op.from) + " is reached through a symbolic link";
            else
                refused = checkDirectlyIn (op.to, destinations);
        }
        else if (op.kind == AdminOperations::Kind::move)
        {
            refused = checkDirectlyIn (op.from, destinations);
            if (refused.isEmpty() && op.to.getParentDirectory() != op.from.getParentDirectory())
                refused = quoted (op.to) + " is not beside " + quoted (op.from);
        }
        else
        {
            refused = checkDirectlyIn (op.from, removable);
        }

        if (refused.isNotEmpty())
            return refused;
    }

    return {};
}
