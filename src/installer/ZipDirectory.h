#pragma once

#include "installer/UnpackedTree.h"

#include <juce_core/juce_core.h>

#include <map>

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
    };

    /** Reads the directory; false when the archive has none that can be read, lists an
        entry twice, names one unsafely or holds anything but files, folders and links. */
    bool read (const juce::File& archive);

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
    bool parse (const juce::uint8* data, size_t size, juce::uint64 count);

    std::map<juce::String, Entry> listed;
    bool foldersOnlyByAttributes = false;
};
} // namespace vlm
