/*
 * Unpacks a ZIP archive front to back from a source that can only be read forward. unpackInto()
 * looks at each record's signature and hands local entries to entry(), which opens the file in the
 * tree, picks one of three ways to move the data and checks checksum and sizes. All of them read
 * through need(), which keeps the unread bytes between start and end of one buffer. need() may
 * move those bytes, so a pointer into the buffer holds only until the next call. On any outcome
 * but unpacked, the tree may hold part of the archive.
 */
#include "installer/ZipStreamReader.h"

#include "installer/ZipFormat.h"

#include <libdeflate.h>
#include <zlib.h>

namespace vlm
{
namespace
{
    using namespace zip;

    constexpr size_t bufferSize = 1 << 20, outputSize = 1 << 18, localHeaderSize = 30;
    constexpr juce::uint16 stored = 0, deflated = 8, zip64Field = 0x0001;

    /** Entries inflated whole: their packed bytes fit the input buffer, and what they unpack
        to this bound, so memory stays flat whatever the package holds. */
    constexpr juce::uint64 maxWholeSize = 4 << 20;
} // namespace

/** One zlib stream for every entry, reset between them. */
struct ZipStreamReader::Inflater
{
    z_stream stream {};
    // Must stay declared after stream, which it initialises. The negative window size selects raw
    // deflate data without a zlib header, as ZIP stores it.
    bool ready = inflateInit2 (&stream, -MAX_WBITS) == Z_OK;

    Inflater() = default;
    ~Inflater()
    {
        if (ready)
            inflateEnd (&stream);
    }
    JUCE_DECLARE_NON_COPYABLE (Inflater)
};

ZipStreamReader::ZipStreamReader (Source sourceToRead)
    : source (std::move (sourceToRead)), buffer (bufferSize), output (outputSize), inflater (std::make_unique<Inflater>()), wholeInflater (libdeflate_alloc_decompressor())
{
}

ZipStreamReader::~ZipStreamReader()
{
    if (wholeInflater != nullptr)
        libdeflate_free_decompressor (wholeInflater);
}

// Meant for steps that ended the unpacking; unpackInto() does not call it with ok.
ZipStreamReader::Outcome ZipStreamReader::outcomeOf (Step step)
{
    switch (step)
    {
        case Step::refused:
            return Outcome::refused;
        case Step::stopped:
            return Outcome::stopped;
        case Step::ok:
        case Step::cannotStream:
            break;
    }
    return Outcome::cannotStream;
}

// On ok, at least this many unread bytes lie in one piece from start on. With 6 bytes left at the
// buffer's end and 30 wanted, the 6 move to the front and the source fills in behind them.
ZipStreamReader::Step ZipStreamReader::need (size_t bytes)
{
    if (end - start >= bytes)
        return Step::ok;
    // No amount of reading could satisfy this. The largest local header, 30 + 2 * 65535 = 131100
    // bytes, still fits the 1 MiB buffer.
    if (bytes > buffer.size())
        return Step::cannotStream;

    if (start > 0)
    {
        std::memmove (buffer.data(), buffer.data() + start, end - start);
        end -= start;
        start = 0;
    }

    while (end < bytes)
    {
        // Offers all the free room, not just the missing bytes, so that many small records share
        // one call to the source.
        const auto got = source (buffer.data() + end, static_cast<int> (buffer.size() - end));
        if (got < 0)
            return Step::stopped;
        if (got == 0)
            return Step::cannotStream; // the archive ends inside a record
        end += static_cast<size_t> (got);
    }
    return Step::ok;
}

ZipStreamReader::Step ZipStreamReader::copyStored (UnpackedTree& tree, juce::uint64 size, juce::uint32& crc)
{
    while (size > 0)
    {
        // One byte is enough to go on: the loop takes whatever has arrived, so an entry may be far
        // larger than the buffer.
        if (const auto step = need (1); step != Step::ok)
            return step;

        const auto n = static_cast<size_t> (juce::jmin<juce::uint64> (end - start, size));
        crc = crc32 (crc, buffer.data() + start, n);
        if (! tree.write (buffer.data() + start, n))
            return Step::refused;
        start += n;
        size -= n;
    }
    return Step::ok;
}

// Runs until the deflate data marks its own end, so it needs no size beforehand. It counts the
// bytes on both sides for entry() to compare with the header or the descriptor.
ZipStreamReader::Step ZipStreamReader::inflate (UnpackedTree& tree, juce::uint64& consumed, juce::uint64& produced, juce::uint32& crc)
{
    if (! inflater->ready || inflateReset (&inflater->stream) != Z_OK)
        return Step::cannotStream;

    auto& z = inflater->stream;
    output.resize (juce::jmax (output.size(), outputSize));

    for (bool starved = false;;)
    {
        // need (1) returns at once while bytes are left, so after a round without progress one
        // more than those held is asked for. With 3 bytes left, need (4) forces a read; without it
        // the loop would spin on the same input.
        if (const auto step = need (starved ? end - start + 1 : 1); step != Step::ok)
            return step;

        const auto available = end - start;
        z.next_in = buffer.data() + start;
        z.avail_in = static_cast<uInt> (available);
        z.next_out = output.data();
        z.avail_out = static_cast<uInt> (outputSize);

        const auto result = ::inflate (&z, Z_NO_FLUSH);
        const auto used = available - z.avail_in;
        const auto made = outputSize - z.avail_out;
        // Moves past the bytes zlib used and no others: what lies behind the end of the deflate
        // data belongs to the next record.
        start += used;
        consumed += used;
        produced += made;

        if (made > 0)
        {
            crc = crc32 (crc, output.data(), made);
            if (! tree.write (output.data(), made))
                return Step::refused;
        }

        if (result == Z_STREAM_END)
            return Step::ok;
        // Z_BUF_ERROR only says that no progress was possible with this input and is no damage.
        if (result != Z_OK && result != Z_BUF_ERROR)
            return Step::cannotStream;

        // No progress at all: the deflated data goes on past what has arrived.
        starved = used == 0 && made == 0;
    }
}

// The caller must have checked that packedSize fits the buffer and that size is at most
// maxWholeSize, since output grows to that size.
ZipStreamReader::Step ZipStreamReader::inflateWhole (UnpackedTree& tree, juce::uint64 packedSize, juce::uint64 size, juce::uint32& crc)
{
    if (const auto step = need (static_cast<size_t> (packedSize)); step != Step::ok)
        return step;

    output.resize (juce::jmax (output.size(), static_cast<size_t> (size)));
    size_t usedIn = 0, made = 0;
    // Both lengths must come out exactly as the header gave them. Until they do, no data is
    // written and start stays put.
    if (libdeflate_deflate_decompress_ex (wholeInflater, buffer.data() + start, static_cast<size_t> (packedSize), output.data(), static_cast<size_t> (size), &usedIn, &made)
            != LIBDEFLATE_SUCCESS
        || usedIn != packedSize || made != size)
        return Step::cannotStream;

    start += usedIn;
    crc = crc32 (crc, output.data(), made);
    return tree.write (output.data(), made) ? Step::ok : Step::refused;
}

ZipStreamReader::Step ZipStreamReader::skip (juce::uint64 bytes)
{
    while (bytes > 0)
    {
        if (const auto step = need (1); step != Step::ok)
            return step;
        const auto n = static_cast<size_t> (juce::jmin<juce::uint64> (end - start, bytes));
        start += n;
        bytes -= n;
    }
    return Step::ok;
}

ZipStreamReader::Step ZipStreamReader::entry (UnpackedTree& tree)
{
    if (const auto step = need (localHeaderSize); step != Step::ok)
        return step;

    // The lengths stand in the fixed part, so that part is fetched first and then the whole
    // header.
    const int nameLength = read16 (buffer.data() + start + 26), extraLength = read16 (buffer.data() + start + 28);
    if (const auto step = need (localHeaderSize + static_cast<size_t> (nameLength + extraLength)); step != Step::ok)
        return step;

    // Taken only now, because the second need() may have moved the header.
    const auto* header = buffer.data() + start;
    const auto flags = read16 (header + 6), method = read16 (header + 8);
    const auto headerCrc = read32 (header + 14);
    juce::uint64 packedSize = read32 (header + 18), size = read32 (header + 22);
    const auto* name = header + localHeaderSize;
    const auto* extra = name + nameLength;

    int fieldLength = 0;
    const auto* zip64 = findExtra (extra, extraLength, zip64Field, fieldLength);
    // The order matters: the ZIP64 field gives the unpacked size first, then the packed one, and
    // only those whose 32-bit field is full. If only the unpacked size is full, its 8 bytes are
    // read and packedSize keeps its value.
    for (auto* field : { &size, &packedSize })
    {
        if (*field != 0xffffffff || zip64 == nullptr)
            continue;
        if (fieldLength < 8)
            return Step::cannotStream;
        *field = read64 (zip64);
        zip64 += 8;
        fieldLength -= 8;
    }
    // Still tells whether the field was there, as stepping through it above never makes the
    // pointer null.
    const bool wideSizes = zip64 != nullptr;

    juce::String decoded;
    if (! decodeName (name, nameLength, extra, extraLength, decoded))
        return Step::cannotStream;
    const auto modified = modificationTime (read16 (header + 10), read16 (header + 12), extra, extraLength);
    // From here on header, name and extra must not be used: the next need() may move the bytes
    // under them.
    start += localHeaderSize + static_cast<size_t> (nameLength + extraLength);

    // A stored folder has no data: its descriptor, if any, comes at once.
    const bool folder = decoded.endsWithChar ('/');
    const bool sizesFollow = (flags & sizesAfterData) != 0;
    // Stored data has no end mark of its own, so without a size up front its end cannot be found.
    // Deflated data can do without.
    if ((flags & encrypted) != 0 || (method != stored && method != deflated) || (method == stored && sizesFollow && ! folder))
        return Step::cannotStream;
    if (folder && method == stored && sizesFollow)
        packedSize = size = 0;

    if (folder ? ! tree.addFolder (decoded, 0) : ! tree.beginFile (decoded, 0, modified))
        return Step::refused;

    // A folder's data, if any, is written nowhere: the tree has no file open for it.
    juce::uint64 consumed = 0, produced = 0;
    juce::uint32 crc = 0;
    if (method == stored)
    {
        // For stored data both counts are the packed size, so the comparison below also fails a
        // header whose two sizes differ.
        consumed = produced = packedSize;
        const auto step = folder ? (packedSize == 0 ? Step::ok : Step::cannotStream) : copyStored (tree, packedSize, crc);
        if (step != Step::ok)
            return step;
    }
    else if (! sizesFollow && ! folder && wholeInflater != nullptr && packedSize <= bufferSize && size <= maxWholeSize)
    {
        // Can be set in advance, because inflateWhole() succeeds only when exactly these sizes
        // were used and made.
        consumed = packedSize;
        produced = size;
        if (const auto step = inflateWhole (tree, packedSize, size, crc); step != Step::ok)
            return step;
    }
    else if (const auto step = inflate (tree, consumed, produced, crc); step != Step::ok)
    {
        return step;
    }

    // A deflated folder passes when its data unpacks to nothing: an empty deflate stream takes 2
    // bytes and makes none.
    if (folder ? produced != 0 : ! tree.endFile (crc))
        return folder ? Step::cannotStream : Step::refused;

    if (! sizesFollow)
        return crc == headerCrc && consumed == packedSize && produced == size ? Step::ok : Step::cannotStream;

    // The descriptor: its signature is optional, its sizes are 8 bytes wide after ZIP64.
    if (const auto step = need (4); step != Step::ok)
        return step;
    if (read32 (buffer.data() + start) == Signature::dataDescriptor)
        start += 4;

    // Tries the width the header suggests, then the other, because archivers differ here. The
    // descriptor takes 12 bytes with 4-byte sizes and 20 with 8-byte ones, and a width is accepted
    // only when checksum and both sizes match.
    for (const bool wide : { wideSizes, ! wideSizes })
    {
        const size_t width = wide ? 8 : 4;
        // Too few bytes for the wide form do not settle it: near the archive's end the narrow one
        // may still fit.
        if (need (4 + 2 * width) != Step::ok)
            continue;
        const auto* descriptor = buffer.data() + start;
        const auto packed = wide ? read64 (descriptor + 4) : read32 (descriptor + 4);
        const auto unpacked = wide ? read64 (descriptor + 12) : read32 (descriptor + 8);
        if (read32 (descriptor) == crc && packed == consumed && unpacked == produced)
        {
            start += 4 + 2 * width;
            return Step::ok;
        }
    }
    return Step::cannotStream;
}

ZipStreamReader::Outcome ZipStreamReader::unpackInto (UnpackedTree& tree)
{
    for (;;)
    {
        if (const auto step = need (4); step != Step::ok)
            return outcomeOf (step);

        const auto signature = read32 (buffer.data() + start);
        // The entries end at the first directory header, or at an end record when the archive
        // lists none.
        if (signature == Signature::centralHeader || signature == Signature::zip64End || signature == Signature::end)
            return Outcome::unpacked;
        if (signature != Signature::localHeader)
            return Outcome::cannotStream;

        if (const auto step = entry (tree); step != Step::ok)
            return outcomeOf (step);
    }
}
} // namespace vlm
