#include "installer/Unpacker.h"

#include "core/FileSystem.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

namespace vlm
{
namespace
{
    struct ReadArchive
    {
        archive* a = archive_read_new();
        ~ReadArchive() { archive_read_free (a); }
    };

    struct DiskWriter
    {
        archive* a = archive_write_disk_new();
        ~DiskWriter() { archive_write_free (a); }
    };

    /** Resolves "." and ".." lexically; false when the path climbs above its start. */
    bool normalise (const juce::StringArray& parts, juce::StringArray& result)
    {
        for (const auto& part : parts)
        {
            if (part.isEmpty() || part == ".")
                continue;

            if (part == "..")
            {
                if (result.isEmpty())
                    return false;
                result.remove (result.size() - 1);
            }
            else
            {
                result.add (part);
            }
        }
        return true;
    }

    juce::StringArray componentsOf (const juce::String& path)
    {
        return juce::StringArray::fromTokens (path, "/", {});
    }

    bool safeEntryName (const juce::String& name)
    {
        if (name.isEmpty() || name.startsWithChar ('/') || name.containsChar ('\\'))
            return false;

        const auto parts = componentsOf (name);
        return ! parts.contains ("..") && parts.size() > 0;
    }

    /** A link is kept only when it lies inside a bundle and points somewhere in that same bundle. */
    bool linkStaysInsideItsBundle (const juce::String& name, const juce::String& target)
    {
        if (target.isEmpty() || target.startsWithChar ('/') || target.containsChar ('\\'))
            return false;

        juce::StringArray where;
        if (! normalise (componentsOf (name), where) || where.size() < 2)
            return false;

        auto path = where;
        path.remove (path.size() - 1);
        path.addArray (componentsOf (target));

        juce::StringArray resolved;
        return normalise (path, resolved) && resolved.size() >= 1 && resolved[0] == where[0];
    }

    /** Every link below the folder must resolve, as the system resolves it, to a path inside
        the given bundle: an earlier link can change where a later one's ".." leads. */
    // NOLINTNEXTLINE(bugprone-easily-swappable-parameters): the folder searched, then the bundle it must stay in
    bool linksStayInsideBundle (const juce::File& folder, const juce::File& realBundle)
    {
        juce::StringArray names;
        if (! listFolder (folder, names))
            return false;

        for (const auto& name : names)
        {
            const auto entry = folder.getChildFile (name);
            struct stat info
            {
            };
            if (::lstat (entry.getFullPathName().toRawUTF8(), &info) != 0)
                return false;

            if (S_ISLNK (info.st_mode))
            {
                const auto real = realPathOf (entry);
                if (real == juce::File() || ! (real == realBundle || real.isAChildOf (realBundle)))
                    return false;
            }
            else if (S_ISDIR (info.st_mode) && ! linksStayInsideBundle (entry, realBundle))
            {
                return false;
            }
        }
        return true;
    }

    bool linksStayInside (const juce::File& root)
    {
        juce::StringArray names;
        if (! listFolder (root, names))
            return false;

        for (const auto& name : names)
        {
            const auto top = root.getChildFile (name);
            struct stat info
            {
            };
            if (::lstat (top.getFullPathName().toRawUTF8(), &info) != 0 || S_ISLNK (info.st_mode))
                return false;

            if (S_ISDIR (info.st_mode) && ! linksStayInsideBundle (top, realPathOf (top)))
                return false;
        }
        return true;
    }
} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): from the archive into the folder, as every copy reads
bool unpackArchive (const juce::File& archiveFile, const juce::File& folder, juce::int64 maxBytes, int timeoutMs, const std::atomic<bool>* cancel)
{
    const auto root = realPathOf (folder);
    if (root == juce::File())
        return false;

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    ReadArchive in;
    DiskWriter out;
    archive_read_support_format_zip (in.a);
    archive_write_disk_set_options (out.a, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_NO_OVERWRITE);

    if (archive_read_open_filename (in.a, archiveFile.getFullPathName().toRawUTF8(), 1 << 20) != ARCHIVE_OK)
        return false;

    juce::int64 written = 0;
    archive_entry* entry = nullptr;

    for (;;)
    {
        const auto status = archive_read_next_header (in.a, &entry);
        if (status == ARCHIVE_EOF)
            return linksStayInside (root);
        if (status < ARCHIVE_WARN)
            return false;

        const auto* rawName = archive_entry_pathname_utf8 (entry);
        const auto name = rawName != nullptr ? juce::String::fromUTF8 (rawName) : juce::String();

        if (! safeEntryName (name) || archive_entry_hardlink (entry) != nullptr)
            return false;

        const auto type = archive_entry_filetype (entry);

        if (type == AE_IFLNK)
        {
            const auto* target = archive_entry_symlink_utf8 (entry);
            if (target == nullptr || ! linkStaysInsideItsBundle (name, juce::String::fromUTF8 (target)))
                return false;
        }
        else if (type != AE_IFREG && type != AE_IFDIR)
        {
            return false;
        }

        archive_entry_set_pathname_utf8 (entry, root.getChildFile (name).getFullPathName().toRawUTF8());

        if (archive_write_header (out.a, entry) < ARCHIVE_WARN)
            return false;

        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;

        for (;;)
        {
            const auto r = archive_read_data_block (in.a, &block, &size, &offset);
            if (r == ARCHIVE_EOF)
                break;
            if (r < ARCHIVE_WARN)
                return false;

            // What the archive declares is not trusted: only the bytes really written count.
            written += static_cast<juce::int64> (size);
            if (written > maxBytes || juce::Time::getMillisecondCounterHiRes() > deadline || (cancel != nullptr && *cancel))
                return false;

            if (archive_write_data_block (out.a, block, size, offset) < ARCHIVE_WARN)
                return false;
        }

        if (archive_write_finish_entry (out.a) < ARCHIVE_WARN)
            return false;
    }
}
} // namespace vlm
