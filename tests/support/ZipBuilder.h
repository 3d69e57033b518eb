/*
 * Collects archive entries in memory through chained calls, then writes them with libarchive in a
 * single pass, in the order they were added. Adding an entry touches no disk; writeTo() opens the
 * archive, picks how to write each entry from its type and its count of zeros, and closes it.
 * Paths and link targets are kept as given, with no check here, so a test can build a path with
 * "../" in it or the same path twice.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <archive.h>
#include <archive_entry.h>

/** Writes real ZIP archives for tests, including hostile ones a service could send. */
class ZipBuilder
{
public:
    ZipBuilder& file (const juce::String& path, const juce::String& content, int mode = 0755)
    {
        entries.push_back ({ path, content, {}, AE_IFREG, 0, mode });
        return *this;
    }

    ZipBuilder& link (const juce::String& path, const juce::String& target)
    {
        entries.push_back ({ path, {}, target, AE_IFLNK, 0, 0777 });
        return *this;
    }

    /** A folder entry; its path ends in "/", as archivers write them. */
    ZipBuilder& folder (const juce::String& path, int mode = 0755)
    {
        entries.push_back ({ path, {}, {}, AE_IFDIR, 0, mode });
        return *this;
    }

    /** A file of zeros, written in blocks: compresses to almost nothing. */
    ZipBuilder& zeros (const juce::String& path, juce::int64 size)
    {
        /* A size of 0 takes the content branch of writeTo() and gives an empty file. */
        entries.push_back ({ path, {}, {}, AE_IFREG, size, 0644 });
        return *this;
    }

    juce::File writeTo (const juce::File& zip) const
    {
        auto* a = archive_write_new();
        archive_write_set_format_zip (a);
        archive_write_open_filename (a, zip.getFullPathName().toRawUTF8());

        for (const auto& e : entries)
        {
            auto* entry = archive_entry_new();
            archive_entry_set_pathname_utf8 (entry, e.path.toRawUTF8());
            archive_entry_set_filetype (entry, static_cast<unsigned> (e.type));
            archive_entry_set_perm (entry, static_cast<mode_t> (e.mode));
            archive_entry_set_mtime (entry, 1700000000, 0);

            if (e.type == AE_IFLNK)
            {
                archive_entry_set_symlink_utf8 (entry, e.target.toRawUTF8());
                archive_write_header (a, entry);
            }
            else if (e.type == AE_IFDIR)
            {
                archive_write_header (a, entry);
            }
            else if (e.zeroBytes > 0)
            {
                archive_entry_set_size (entry, e.zeroBytes);
                archive_write_header (a, entry);
                /* One block of 1 MiB serves the whole file, so a huge size costs little memory.
                   For 2.5 MiB the loop writes 1, 1 and 0.5 MiB; the count left then falls to -0.5
                   MiB, which ends it, so it must stay signed. */
                std::vector<char> block (1 << 20, 0);
                for (juce::int64 left = e.zeroBytes; left > 0; left -= static_cast<juce::int64> (block.size()))
                    archive_write_data (a, block.data(), static_cast<size_t> (juce::jmin<juce::int64> (left, static_cast<juce::int64> (block.size()))));
            }
            else
            {
                /* The size is counted in UTF-8 bytes, not characters ("é" is 2), and must be set
                   before the header is written. */
                const auto bytes = e.content.toStdString();
                archive_entry_set_size (entry, static_cast<la_int64_t> (bytes.size()));
                archive_write_header (a, entry);
                archive_write_data (a, bytes.data(), bytes.size());
            }

            archive_entry_free (entry);
        }

        /* Closing writes the ZIP's central directory, so the file is complete only after this. */
        archive_write_close (a);
        archive_write_free (a);
        return zip;
    }

private:
    struct Entry
    {
        juce::String path, content, target;
        int type;
        juce::int64 zeroBytes;
        int mode;
    };

    std::vector<Entry> entries;
};
