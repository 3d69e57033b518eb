#pragma once

#include "installer/UnpackedTree.h"

#include <juce_core/juce_core.h>

namespace vlm::zip
{
/** The record signatures of a ZIP archive. */
enum Signature : juce::uint32
{
    localHeader = 0x04034b50,
    dataDescriptor = 0x08074b50,
    centralHeader = 0x02014b50,
    zip64End = 0x06064b50,
    zip64Locator = 0x07064b50,
    end = 0x06054b50
};

/** The general-purpose flags an unpacker must look at. */
enum Flags : juce::uint16
{
    encrypted = 1,
    sizesAfterData = 8,
    utf8Name = 0x800
};

inline juce::uint16 read16 (const juce::uint8* p) { return static_cast<juce::uint16> (p[0] | (p[1] << 8)); }

inline juce::uint32 read32 (const juce::uint8* p)
{
    return static_cast<juce::uint32> (p[0]) | (static_cast<juce::uint32> (p[1]) << 8) | (static_cast<juce::uint32> (p[2]) << 16)
           | (static_cast<juce::uint32> (p[3]) << 24);
}

inline juce::uint64 read64 (const juce::uint8* p)
{
    return static_cast<juce::uint64> (read32 (p)) | (static_cast<juce::uint64> (read32 (p + 4)) << 32);
}

/** The data of one extra field of an entry; nullptr when the entry has none of this id. */
const juce::uint8* findExtra (const juce::uint8* extra, int extraLength, juce::uint16 id, int& fieldLength);

/** An entry's name: the Unicode path field when one matches the stored name, else the
    stored bytes as UTF-8 (what the archivers of this platform write, flagged or not).
    False when the name is not valid UTF-8. */
bool decodeName (const juce::uint8* name, int nameLength, const juce::uint8* extra, int extraLength, juce::String& decoded);

/** An entry's modification time: the extended timestamp when there is one, else the DOS
    date and time, taken as local time. */
juce::Time modificationTime (juce::uint16 dosTime, juce::uint16 dosDate, const juce::uint8* extra, int extraLength);

/** What one entry of the central directory holds, as its name, the system that made it and
    its external attributes say. */
struct EntryType
{
    UnpackedTree::Kind kind = UnpackedTree::Kind::file;
    int mode = 0; // Unix permission bits, 0 when the archiver gave none (the usual ones then)
    bool special = false; // a fifo, a device, a socket or a type no system has: never unpacked
};

/** The one reading of an entry's type, shared by every way of unpacking. A Unix mode's type
    decides; many writers leave the type out and give only permission bits (Python's
    ZipFile.writestr gives 0600), which is a file, or a folder when the name ends in "/" or
    the MS-DOS folder attribute is set. A name ending in "/" is a folder whatever its mode says,
    unless the mode makes it special or a link. */
EntryType entryType (const juce::String& name, int madeByHost, juce::uint32 externalAttributes);

/** The CRC-32 of the bytes, continuing from an earlier value. */
juce::uint32 crc32 (juce::uint32 crc, const void* data, size_t size);
} // namespace vlm::zip
