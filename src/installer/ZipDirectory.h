#pragma once

#include "installer/UnpackedTree.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <vector>

namespace vlm
{
//==============================================================================
/**
    The central directory of a ZIP archive on disk: what the archive says it holds, read from
    its end (ZIP64 included). A streamed unpacking trusts the local headers as the bytes
    arrive; this is what it is checked against once the whole archive is there.
*/
class ZipDirectory
{
public:
    /** One entry as the directory lists it. */
    struct Entry
    {
        UnpackedTree::Kind kind = UnpackedTree::Kind::file;
        juce::int64 size = 0;
        juce::uint32 crc = 0;
        int mode = 0; // Unix permission bits, 0 when the archiver gave none
        juce::int64 localHeaderOffset = 0; // where its local header starts in the archive
        juce::int64 packedSize = 0; // its data's bytes as stored
        int method = 0; // 0 stored, 8 deflated
        int flags = 0; // the general-purpose flags
    };

    /** Where the directory lies, as the end records say. */
    struct Location
    {
        juce::int64 offset = 0, size = 0;
        juce::uint64 count = 0;
    };

    /** Reads bytes of the archive at a position; false when they cannot all be had. */
    using ReadAt = std::function<bool (juce::int64 position, void* into, size_t size)>;

    /** The end of an archive that holds its end records whatever their comment: the largest
        comment, the end record, the ZIP64 locator and the ZIP64 end record. */
    static constexpr juce::int64 tailBytes = 65535 + 22 + 20 + 56;

    /** The largest directory read. */
    static constexpr juce::int64 maxDirectoryBytes = juce::int64 (256) << 20;

    /** Reads the directory; false when the archive has none that can be read, lists an
        entry twice, names one unsafely or holds anything but files, folders and links. */
    bool read (const juce::File& archive);

    /** Finds the directory from the end records (ZIP64 included) of an archive of this size,
        through a reader that may hold only its end; false when they cannot be read, or place
        the directory anywhere but before them. */
    static bool locate (const ReadAt& readAt, juce::int64 archiveSize, Location& where);

    /** Reads the directory from its own bytes, as read() does from the file. */
    bool readListing (const juce::uint8* data, size_t size, juce::uint64 count);

    /** Where every entry's local header starts, those of the entries not kept by name (the
        folder itself, "./") included, in the archive's order of the directory. */
    const std::vector<juce::int64>& localHeaderOffsets() const noexcept { return offsets; }

    /** By canonical name. */
    const std::map<juce::String, Entry>& entries() const noexcept { return listed; }

    /** True when some folder is one only by its attributes, its name not ending in "/": read
        in order, it was written as a file, so the archive is to be unpacked whole instead. */
    bool hasFoldersKnownOnlyByAttributes() const noexcept { return foldersOnlyByAttributes; }

    /** True when the tree holds exactly the listed entries, with the same sizes and
        checksums, every link still written as a file holding its target; then gives each
        its mode and makes the links. False at the first difference. */
    bool settle (UnpackedTree& streamedTree) const;

private:
    std::map<juce::String, Entry> listed;
    std::vector<juce::int64> offsets;
    bool foldersOnlyByAttributes = false;
};
} // namespace vlm
