#include "installer/ZipDirectory.h"

#include "installer/ZipFormat.h"

namespace vlm
{
namespace
{
    using namespace zip;

    constexpr size_t endRecordSize = 22, locatorSize = 20, zip64EndSize = 56, centralHeaderSize = 46;
    constexpr juce::uint16 zip64Field = 0x0001;
    constexpr juce::uint32 full32 = 0xffffffff;

    bool readAt (juce::FileInputStream& in, juce::int64 position, void* into, size_t size)
    {
        return in.setPosition (position) && in.read (into, static_cast<int> (size)) == static_cast<int> (size);
    }

    /** Where the directory starts and how many entries it lists, from the end records. */
    bool locateDirectory (const ZipDirectory::ReadAt& readAt, juce::int64 fileSize, juce::int64& offset, juce::int64& size, juce::uint64& count)
    {
        const auto tailSize = static_cast<size_t> (juce::jmin<juce::int64> (fileSize, 65535 + endRecordSize));
        juce::HeapBlock<juce::uint8> tail (tailSize);
        if (tailSize < endRecordSize || ! readAt (fileSize - static_cast<juce::int64> (tailSize), tail.get(), tailSize))
            return false;

        // The last end record whose comment fits in the file. Archivers writing to a pipe
        // may pad the archive to their block size after it.
        for (auto at = static_cast<juce::int64> (tailSize - endRecordSize); at >= 0; --at)
        {
            const auto* end = tail.get() + at;
            if (read32 (end) != Signature::end || static_cast<size_t> (at) + endRecordSize + read16 (end + 20) > tailSize)
                continue;

            count = read16 (end + 10);
            size = read32 (end + 12);
            offset = read32 (end + 16);
            if (count != 0xffff && size != full32 && offset != full32)
                return true;

            // ZIP64: the locator just before the end record leads to the larger record.
            const auto endAt = fileSize - static_cast<juce::int64> (tailSize) + at;
            juce::uint8 locator[locatorSize], record[zip64EndSize];
            if (endAt < static_cast<juce::int64> (locatorSize) || ! readAt (endAt - static_cast<juce::int64> (locatorSize), locator, locatorSize)
                || read32 (locator) != Signature::zip64Locator)
                return false;

            const auto recordAt = static_cast<juce::int64> (read64 (locator + 8));
            if (recordAt < 0 || ! readAt (recordAt, record, zip64EndSize) || read32 (record) != Signature::zip64End)
                return false;

            count = read64 (record + 32);
            size = static_cast<juce::int64> (read64 (record + 40));
            offset = static_cast<juce::int64> (read64 (record + 48));
            return true;
        }
        return false;
    }

    /** The next 64-bit value of a ZIP64 field, which holds only the values whose 32-bit
        fields are full, in their order. */
    bool nextZip64Value (const juce::uint8* field, int fieldLength, int& at, juce::int64& value)
    {
        if (field == nullptr || at + 8 > fieldLength)
            return false;
        value = static_cast<juce::int64> (read64 (field + at));
        at += 8;
        return value >= 0;
    }
} // namespace

bool ZipDirectory::locate (const ReadAt& readAt, juce::int64 archiveSize, Location& where)
{
    return locateDirectory (readAt, archiveSize, where.offset, where.size, where.count) && where.size >= 0 && where.size <= maxDirectoryBytes
           && where.offset >= 0 && where.offset + where.size <= archiveSize;
}

bool ZipDirectory::read (const juce::File& archive)
{
    listed.clear();
    offsets.clear();
    foldersOnlyByAttributes = false;
    juce::FileInputStream in (archive);
    Location where;
    const auto fromFile = [&in] (juce::int64 position, void* into, size_t size) { return readAt (in, position, into, size); };
    if (! in.openedOk() || ! locate (fromFile, in.getTotalLength(), where))
        return false;

    juce::HeapBlock<juce::uint8> directory (static_cast<size_t> (where.size) + 1);
    return readAt (in, where.offset, directory.get(), static_cast<size_t> (where.size))
           && readListing (directory.get(), static_cast<size_t> (where.size), where.count);
}

bool ZipDirectory::readListing (const juce::uint8* data, size_t size, juce::uint64 count)
{
    listed.clear();
    offsets.clear();
    foldersOnlyByAttributes = false;
    size_t at = 0;
    for (juce::uint64 i = 0; i < count; ++i)
    {
        if (at + centralHeaderSize > size || read32 (data + at) != Signature::centralHeader)
            return false;

        const auto* header = data + at;
        const int nameLength = read16 (header + 28), extraLength = read16 (header + 30), commentLength = read16 (header + 32);
        if (at + centralHeaderSize + static_cast<size_t> (nameLength + extraLength + commentLength) > size)
            return false;

        const auto* name = header + centralHeaderSize;
        const auto* extra = name + nameLength;
        juce::String decoded, canonical;
        if (! decodeName (name, nameLength, extra, extraLength, decoded) || ! UnpackedTree::canonicalName (decoded, canonical))
            return false;

        Entry entry;
        const auto type = entryType (decoded, header[5], read32 (header + 38));
        entry.kind = type.kind;
        entry.mode = type.mode;
        entry.crc = read32 (header + 16);
        entry.size = read32 (header + 24);
        entry.packedSize = read32 (header + 20);
        entry.localHeaderOffset = read32 (header + 42);
        entry.method = read16 (header + 10);
        entry.flags = read16 (header + 8);
        if (entry.kind == UnpackedTree::Kind::folder && ! decoded.endsWithChar ('/'))
            foldersOnlyByAttributes = true;

        // ZIP64 gives the real values of the 32-bit fields that are full. Only the size is
        // needed to unpack the whole archive; a packed size or offset that cannot be had is
        // left unknown (-1), for whoever reads entries by their place.
        int fieldLength = 0, fieldAt = 0;
        const auto* field = findExtra (extra, extraLength, zip64Field, fieldLength);
        if (entry.size == full32 && ! nextZip64Value (field, fieldLength, fieldAt, entry.size))
            return false;
        if (entry.packedSize == full32 && ! nextZip64Value (field, fieldLength, fieldAt, entry.packedSize))
            entry.packedSize = -1;
        if (entry.localHeaderOffset == full32 && (entry.packedSize < 0 || ! nextZip64Value (field, fieldLength, fieldAt, entry.localHeaderOffset)))
            entry.localHeaderOffset = -1;
        offsets.push_back (entry.localHeaderOffset);

        // "./" names the unpacking folder itself: nothing to compare.
        const bool itself = canonical.isEmpty() && entry.kind == UnpackedTree::Kind::folder;
        if (type.special || (canonical.isEmpty() && ! itself) || (! itself && ! listed.emplace (canonical, entry).second))
            return false;

        at += centralHeaderSize + static_cast<size_t> (nameLength + extraLength + commentLength);
    }
    return true;
}

bool ZipDirectory::settle (UnpackedTree& tree) const
{
    const auto& written = tree.entries();
    // Equal counts, together with each listed name being found below, leave no room for an extra
    // entry in the tree.
    if (written.size() != listed.size())
        return false;

    for (const auto& [name, entry] : listed)
    {
        const auto found = written.find (name);
        if (found == written.end())
            return false;

        // Until now every link was a file holding its target.
        const auto& made = found->second;
        const auto writtenAs = entry.kind == UnpackedTree::Kind::link ? UnpackedTree::Kind::file : entry.kind;
        // Size and checksum are compared for files and links; a folder only has to be a folder.
        if (made.kind != writtenAs || (writtenAs == UnpackedTree::Kind::file && (made.size != entry.size || made.crc != entry.crc)))
            return false;
    }

    // Written with the usual modes, which most entries have: only the others change.
    for (const auto& [name, entry] : listed)
    {
        // This pass starts only after the whole comparison has succeeded, so a tree that differs
        // is left as it was. A link's own mode is not applied.
        if (entry.kind == UnpackedTree::Kind::link)
        {
            if (! tree.fileBecomesLink (name))
                return false;
        }
        else if (entry.mode != 0 && entry.mode != (entry.kind == UnpackedTree::Kind::folder ? 0755 : 0644) && ! tree.setMode (name, entry.mode))
        {
            return false;
        }
    }
    return tree.finish();
}
} // namespace vlm
