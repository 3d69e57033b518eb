/*
 * Interprets the metadata of ZIP entries: extra fields, names, times, types and checksums.
 * Decoding a name or a time first searches the extra fields, then falls back on the entry's basic
 * fields when nothing usable turns up. The functions keep no state of their own, so they can be
 * called in any order.
 */
#include "installer/ZipFormat.h"

#include <ctime>
#include <libdeflate.h>
#include <sys/stat.h>

namespace vlm::zip
{
namespace
{
    constexpr juce::uint16 unicodePathField = 0x7075;
    constexpr juce::uint16 timestampField = 0x5455;
    constexpr int unixHost = 3;
    constexpr juce::uint32 dosFolderAttribute = 0x10;
} // namespace

const juce::uint8* findExtra (const juce::uint8* extra, int extraLength, juce::uint16 id, int& fieldLength)
{
    for (int at = 0; at + 4 <= extraLength;)
    {
        const auto fieldId = read16 (extra + at);
        const int length = read16 (extra + at + 2);
        // A length running past the block ends the search, so a returned field lies wholly inside
        // it.
        if (at + 4 + length > extraLength)
            return nullptr;
        if (fieldId == id)
        {
            fieldLength = length;
            return extra + at + 4;
        }
        at += 4 + length;
    }
    return nullptr;
}

bool decodeName (const juce::uint8* name, int nameLength, const juce::uint8* extra, int extraLength, juce::String& decoded)
{
    const auto* chars = reinterpret_cast<const char*> (name);
    int length = 0;

    // Info-ZIP's Unicode path: version 1, the CRC of the stored name, then the UTF-8 name.
    if (const auto* field = findExtra (extra, extraLength, unicodePathField, length); field != nullptr && length > 5 && field[0] == 1
                                                                                      && read32 (field + 1) == crc32 (0, name, static_cast<size_t> (nameLength)))
    {
        // Five bytes precede the name, one of version and four of CRC: a 12-byte field holds a
        // 7-byte name.
        chars = reinterpret_cast<const char*> (field + 5);
        nameLength = length - 5;
    }

    if (! juce::CharPointer_UTF8::isValidString (chars, nameLength))
        return false;

    decoded = juce::String::fromUTF8 (chars, nameLength);
    // Conversion stops at a zero byte, so the length check rejects names containing one: "a", 0,
    // "b" is 3 bytes in, 1 out. By then `decoded` is already overwritten.
    return decoded.getNumBytesAsUTF8() == static_cast<size_t> (nameLength);
}

juce::Time modificationTime (juce::uint16 dosTime, juce::uint16 dosDate, const juce::uint8* extra, int extraLength)
{
    int length = 0;
    if (const auto* field = findExtra (extra, extraLength, timestampField, length); field != nullptr && length >= 5 && (field[0] & 1) != 0)
        return juce::Time (static_cast<juce::int64> (read32 (field + 1)) * 1000);

    std::tm local {};
    // DOS years count from 1980, tm years from 1900. 0x5821 gives 44 + 80 = 124, month 0, day 1: 1
    // January 2024.
    local.tm_year = ((dosDate >> 9) & 0x7f) + 80;
    local.tm_mon = ((dosDate >> 5) & 0x0f) - 1;
    local.tm_mday = dosDate & 0x1f;
    local.tm_hour = (dosTime >> 11) & 0x1f;
    local.tm_min = (dosTime >> 5) & 0x3f;
    local.tm_sec = (dosTime & 0x1f) * 2;
    // Lets mktime work out whether daylight saving applied on that date.
    local.tm_isdst = -1;
    const auto seconds = std::mktime (&local);
    return seconds > 0 ? juce::Time (static_cast<juce::int64> (seconds) * 1000) : juce::Time();
}

EntryType entryType (const juce::String& name, int madeByHost, juce::uint32 externalAttributes)
{
    EntryType type;
    const auto unixMode = madeByHost == unixHost ? externalAttributes >> 16 : 0u;
    const auto fileType = unixMode & S_IFMT;
    // Drops the setuid, setgid and sticky bits: attributes 0x81ED0000 are mode 0100755, giving a
    // regular file with 0755.
    type.mode = static_cast<int> (unixMode & 0777);

    const bool namedAsFolder = name.endsWithChar ('/');
    const bool dosFolder = (externalAttributes & dosFolderAttribute) != 0;
    switch (fileType)
    {
        case 0:
            type.kind = namedAsFolder || dosFolder ? UnpackedTree::Kind::folder : UnpackedTree::Kind::file;
            break;
        case S_IFREG:
            type.kind = namedAsFolder ? UnpackedTree::Kind::folder : UnpackedTree::Kind::file;
            break;
        case S_IFDIR:
            type.kind = UnpackedTree::Kind::folder;
            break;
        case S_IFLNK:
            // A link named as a folder is neither: taken as a folder it would carry the
            // link's 0777.
            type.kind = UnpackedTree::Kind::link;
            type.special = namedAsFolder;
            break;
        default:
            // The kind stays at its default, file, so callers must test `special` before trusting
            // it.
            type.special = true;
            break;
    }
    return type;
}

juce::uint32 crc32 (juce::uint32 crc, const void* data, size_t size)
{
    return libdeflate_crc32 (crc, data, size);
}
} // namespace vlm::zip
