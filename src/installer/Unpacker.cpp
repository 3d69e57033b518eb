#include "installer/Unpacker.h"

#include "installer/UnpackedTree.h"
#include "installer/ZipDirectory.h"

#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <vector>

namespace vlm
{
namespace
{
    struct ReadArchive
    {
        archive* a = archive_read_new();
        ~ReadArchive() { archive_read_free (a); }
    };

    /** libarchive converts names through the thread's locale; in the C locale it cannot
        convert UTF-8 ones at all. This thread reads them as UTF-8 while it unpacks.

        The locale is made once for the process and kept: installs unpack on threads of their
        own, and making and freeing locales on several threads at once races inside the C
        library's locale cache. Switching a thread to it only sets that thread's own pointer. */
    struct Utf8Names
    {
        static locale_t processUtf8Locale()
        {
            static const locale_t utf8 = ::newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (nullptr));
            return utf8;
        }

        locale_t previous = processUtf8Locale() != nullptr ? ::uselocale (processUtf8Locale()) : nullptr;

        Utf8Names() = default;
        ~Utf8Names()
        {
            if (previous != nullptr)
                ::uselocale (previous);
        }
        JUCE_DECLARE_NON_COPYABLE (Utf8Names)
    };

    // A missing text becomes an empty string, which the tree refuses both as a name and as a
    // link's target.
    juce::String utf8Text (const char* text)
    {
        return text != nullptr ? juce::String::fromUTF8 (text) : juce::String();
    }

    bool copyData (archive* in, UnpackedTree& tree, std::vector<char>& buffer)
    {
        for (;;)
        {
            const auto got = archive_read_data (in, buffer.data(), buffer.size());
            if (got == 0)
                return true;
            if (got < 0 || ! tree.write (buffer.data(), static_cast<size_t> (got)))
                return false;
        }
    }

    /** The directory's entry for a name libarchive read; the unpacking folder itself, "./",
        is listed as an empty folder. Null when the directory does not list the name. */
    const ZipDirectory::Entry* listedEntry (const ZipDirectory& directory, const juce::String& name)
    {
        static const ZipDirectory::Entry itself { UnpackedTree::Kind::folder, 0, 0, 0 };
        juce::String canonical;
        if (! UnpackedTree::canonicalName (name, canonical))
            return nullptr;
        if (canonical.isEmpty())
            return &itself;
        const auto found = directory.entries().find (canonical);
        return found != directory.entries().end() ? &found->second : nullptr;
    }
} // namespace

// NOLINTNEXTLINE(bugprone-easily-swappable-parameters): from the archive into the folder, as every copy reads
bool unpackArchive (const juce::File& archiveFile, const juce::File& folder, juce::int64 maxBytes, int timeoutMs, const std::atomic<bool>* cancel, bool startWriteback, PackageManifest* written)
{
    UnpackedTree tree (folder, maxBytes, cancel, startWriteback);
    if (! tree.isOpen())
        return false;
    tree.setDeadline (juce::Time::getMillisecondCounterHiRes() + timeoutMs);

    ZipDirectory directory;
    if (! directory.read (archiveFile))
        return false;

    const Utf8Names names;
    ReadArchive in;
    archive_read_support_format_zip (in.a);
    archive_read_set_format_option (in.a, "zip", "hdrcharset", "UTF-8");

    if (archive_read_open_filename (in.a, archiveFile.getFullPathName().toRawUTF8(), 1 << 20) != ARCHIVE_OK)
        return false;

    std::vector<char> buffer (1 << 18);
    archive_entry* entry = nullptr;

    for (;;)
    {
        const auto status = archive_read_next_header (in.a, &entry);
        if (status == ARCHIVE_EOF)
        {
            if (! tree.finish())
                return false;
            if (written != nullptr)
                *written = tree.manifest();
            return true;
        }
        if (status < ARCHIVE_WARN || archive_entry_hardlink (entry) != nullptr)
            return false;

        const auto name = utf8Text (archive_entry_pathname_utf8 (entry));
        const auto* listed = listedEntry (directory, name);
        if (listed == nullptr)
            return false;

        // What the entry is and its mode come from the central directory, read as the
        // streamed unpacking reads it; libarchive must agree where it can tell.
        const auto givenType = archive_entry_filetype (entry);
        switch (listed->kind)
        {
            case UnpackedTree::Kind::link:
                if (givenType != AE_IFLNK || ! tree.addLink (name, utf8Text (archive_entry_symlink_utf8 (entry))))
                    return false;
                break;

            case UnpackedTree::Kind::folder:
                if (! tree.addFolder (name, listed->mode))
                    return false;
                break;

            case UnpackedTree::Kind::file:
                if (givenType != AE_IFREG || ! tree.beginFile (name, listed->mode, juce::Time (static_cast<juce::int64> (archive_entry_mtime (entry)) * 1000))
                    || ! copyData (in.a, tree, buffer) || ! tree.endFile (0))
                    return false;
                break;
        }
    }
}
} // namespace vlm
