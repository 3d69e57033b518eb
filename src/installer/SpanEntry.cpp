#include "installer/SpanEntry.h"

#include "installer/ZipFormat.h"

#include <functional>
#include <memory>
#include <vector>
#include <zlib.h>

namespace
{
using namespace vlm::zip;
using Outcome = SpanEntry::Outcome;

constexpr size_t localHeaderSize = 30;
constexpr size_t blockBytes = size_t (256) << 10;
constexpr juce::int64 maxLinkBytes = 4096;
constexpr int stored = 0, deflated = 8;

/** The entry's data, unpacked block by block into a consumer; fails on more than the
    expected size, on a deflate stream that does not end where the packed bytes do, and on
    whatever the consumer refuses. */
class EntryData
{
public:
    using Consumer = std::function<bool (const void*, size_t)>;

    EntryData (const FetchedSpan& spanToRead, juce::int64 dataStart, juce::int64 packed, juce::int64 expected)
        : span (spanToRead), start (dataStart), packedSize (packed), expectedSize (expected)
    {
    }

    /** True when the bytes came whole; consumerFailed tells a refusal of the consumer apart. */
    bool unpack (int method, const Consumer& consume, bool& consumerFailed, juce::uint32& crc)
    {
        consumerFailed = false;
        crc = 0;
        const auto take = [&] (const void* data, size_t size) {
            produced += static_cast<juce::int64> (size);
            if (produced > expectedSize)
                return false;
            crc = crc32 (crc, data, size);
            if (! consume (data, size))
                consumerFailed = true;
            return ! consumerFailed;
        };
        return method == stored ? copy (take) : inflate (take);
    }

private:
    bool copy (const Consumer& take)
    {
        std::vector<char> block (blockBytes);
        for (juce::int64 at = 0; at < packedSize;)
        {
            const auto size = static_cast<size_t> (juce::jmin<juce::int64> (packedSize - at, static_cast<juce::int64> (blockBytes)));
            if (! span.read (start + at, block.data(), size) || ! take (block.data(), size))
                return false;
            at += static_cast<juce::int64> (size);
        }
        return true;
    }

    bool inflate (const Consumer& take)
    {
        z_stream z {};
        if (inflateInit2 (&z, -MAX_WBITS) != Z_OK)
            return false;
        const std::unique_ptr<z_stream, decltype (&inflateEnd)> ending (&z, inflateEnd);

        std::vector<juce::uint8> input (blockBytes), output (blockBytes);
        juce::int64 read = 0;
        for (;;)
        {
            if (z.avail_in == 0 && read < packedSize)
            {
                const auto size = static_cast<size_t> (juce::jmin<juce::int64> (packedSize - read, static_cast<juce::int64> (blockBytes)));
                if (! span.read (start + read, input.data(), size))
                    return false;
                read += static_cast<juce::int64> (size);
                z.next_in = input.data();
                z.avail_in = static_cast<uInt> (size);
            }

            z.next_out = output.data();
            z.avail_out = static_cast<uInt> (output.size());
            const auto result = ::inflate (&z, Z_NO_FLUSH);
            const auto made = output.size() - z.avail_out;
            if ((result != Z_OK && result != Z_STREAM_END) || (made > 0 && ! take (output.data(), made)))
                return false;

            // The stream must end exactly where the packed bytes do.
            if (result == Z_STREAM_END)
                return z.avail_in == 0 && read == packedSize;
            if (made == 0 && z.avail_in == 0 && read == packedSize)
                return false;
        }
    }

    const FetchedSpan& span;
    const juce::int64 start, packedSize, expectedSize;
    juce::int64 produced = 0;
};

/** True when the local header at the place is the directory's entry of this name, and its
    data lies inside the place; gives where the data starts. */
bool headerMatches (const FetchedSpan& span, SpanEntry::Place place, const juce::String& name, const vlm::ZipDirectory::Entry& listed, juce::int64& dataStart)
{
    juce::uint8 header[localHeaderSize];
    if (! span.read (place.header, header, localHeaderSize) || read32 (header) != Signature::localHeader)
        return false;

    const auto flags = read16 (header + 6);
    const int method = read16 (header + 8);
    const int nameLength = read16 (header + 26), extraLength = read16 (header + 28);
    if ((flags & Flags::encrypted) != 0 || (listed.flags & Flags::encrypted) != 0 || method != listed.method || (method != stored && method != deflated))
        return false;

    const auto nameAndExtraLength = static_cast<size_t> (nameLength) + static_cast<size_t> (extraLength);
    std::vector<juce::uint8> nameAndExtra (nameAndExtraLength + 1);
    juce::String decoded, canonical;
    if (! span.read (place.header + static_cast<juce::int64> (localHeaderSize), nameAndExtra.data(), nameAndExtraLength)
        || ! decodeName (nameAndExtra.data(), nameLength, nameAndExtra.data() + nameLength, extraLength, decoded)
        || ! vlm::UnpackedTree::canonicalName (decoded, canonical) || canonical != name)
        return false;

    // Sizes given before the data must be the directory's; ZIP64 ones and those that follow
    // the data are left to the bytes themselves.
    const auto crc = read32 (header + 14), packed = read32 (header + 18), size = read32 (header + 22);
    const bool zip64 = packed == 0xffffffff || size == 0xffffffff;
    if ((flags & Flags::sizesAfterData) == 0 && ! zip64 && (crc != listed.crc || packed != listed.packedSize || size != listed.size))
        return false;

    dataStart = place.header + static_cast<juce::int64> (localHeaderSize) + nameLength + extraLength;
    return listed.packedSize >= 0 && dataStart + listed.packedSize <= place.end;
}
} // namespace

SpanEntry::Outcome SpanEntry::write (const FetchedSpan& span,
                                     Place place,
                                     const juce::String& name,
                                     const vlm::ZipDirectory::Entry& listed,
                                     const PackageManifest::Entry& expected,
                                     vlm::UnpackedTree& tree)
{
    juce::int64 dataStart = 0;
    if (! headerMatches (span, place, name, listed, dataStart))
        return Outcome::entryFailed;

    bool consumerFailed = false;
    juce::uint32 crc = 0;

    // A link's data is its target, compared with the manifest's before anything is made.
    if (expected.isLink())
    {
        juce::MemoryOutputStream target;
        EntryData data (span, dataStart, listed.packedSize, maxLinkBytes);
        if (! data.unpack (
                listed.method, [&target] (const void* bytes, size_t size) { return target.write (bytes, size); }, consumerFailed, crc))
            return Outcome::entryFailed;
        if (crc != listed.crc || target.toString() != expected.link || target.getDataSize() != expected.link.getNumBytesAsUTF8())
            return Outcome::entryFailed;
        return tree.addLink (name, expected.link) ? Outcome::written : Outcome::cannotWrite;
    }

    if (! tree.beginFile (name, expected.mode, {}))
        return Outcome::cannotWrite;

    EntryData data (span, dataStart, listed.packedSize, expected.size);
    const bool whole = data.unpack (
        listed.method, [&tree] (const void* bytes, size_t size) { return tree.write (bytes, size); }, consumerFailed, crc);
    if (! tree.endFile (crc) || consumerFailed)
        return Outcome::cannotWrite;

    const auto made = tree.entries().find (name);
    if (! whole || made == tree.entries().end() || made->second.size != expected.size || made->second.sha256 != expected.sha256 || crc != listed.crc)
        return Outcome::entryFailed;

    // Its mode exactly as listed, whatever the process's umask took from it at creation.
    return tree.setMode (name, expected.mode) ? Outcome::written : Outcome::cannotWrite;
}
