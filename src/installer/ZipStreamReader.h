#pragma once

#include "installer/UnpackedTree.h"

#include <functional>
#include <memory>
#include <vector>

struct libdeflate_decompressor;

namespace vlm
{
//==============================================================================
/**
    Unpacks a ZIP archive from the front, entry after entry through their local headers, as
    its bytes arrive: stored and deflated entries, with or without data descriptors, ZIP64
    included. Every entry is written as a file or a folder; which ones are links, and the
    modes, only the central directory says (ZipDirectory::settle).

    Small entries whose sizes come before their data are inflated whole, in one call (which
    is several times faster); the others stream through zlib. Each entry's CRC and sizes are checked against its header or descriptor. What it cannot
    read in order (a stored entry whose size only follows its data, another method,
    encryption, anything before the first entry) it leaves to an unpacking of the whole
    file, as it does a damaged stream.
*/
class ZipStreamReader
{
public:
    /** Fills the buffer with the next bytes: how many, 0 at the end, negative when the
        bytes stopped coming (a cancel, a failed or restarted download). */
    using Source = std::function<int (void* buffer, int maxBytes)>;

    enum class Outcome
    {
        unpacked, // every entry, up to the central directory
        cannotStream, // to be unpacked from the whole file instead
        refused, // an entry broke a rule of the tree (name, link, size, time)
        stopped // the source stopped
    };

    explicit ZipStreamReader (Source source);
    ~ZipStreamReader();

    Outcome unpackInto (UnpackedTree& tree);

private:
    enum class Step
    {
        ok,
        cannotStream,
        refused,
        stopped
    };

    Step need (size_t bytes);
    Step skip (juce::uint64 bytes);
    Step copyStored (UnpackedTree& tree, juce::uint64 size, juce::uint32& crc);
    Step inflate (UnpackedTree& tree, juce::uint64& consumed, juce::uint64& produced, juce::uint32& crc);
    Step inflateWhole (UnpackedTree& tree, juce::uint64 packedSize, juce::uint64 size, juce::uint32& crc);
    Step entry (UnpackedTree& tree);

    static Outcome outcomeOf (Step step);

    struct Inflater;

    Source source;
    std::vector<juce::uint8> buffer, output;
    std::unique_ptr<Inflater> inflater;
    libdeflate_decompressor* wholeInflater = nullptr;
    size_t start = 0, end = 0;
};
} // namespace vlm
