/*
 * Checks what ZipDirectory reports against archives written by other tools: libarchive, with and
 * without ZIP64 records, and the zip command, which two of the tests need on the machine. Reported
 * offsets are compared with the bytes in the file or with a second reading of it. One test follows
 * the path used without a whole file, where locate() finds the directory through a read callback
 * and readListing() parses its bytes; another rewrites a directory entry by hand to reach ZIP64
 * combinations in a small archive.
 */
#include "installer/ZipDirectory.h"
#include "installer/ZipFormat.h"
#include "support/TempFolder.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

namespace zipdirectorytest
{
/** Writes the same entries with libarchive, with ZIP64 records forced or not. */
juce::File writeWithLibarchive (const juce::File& zip, bool zip64, size_t fillerBytes = 0)
{
    auto* a = archive_write_new();
    archive_write_set_format_zip (a);
    // Forces the ZIP64 records, which so small an archive would not need.
    if (zip64)
        archive_write_set_options (a, "zip:zip64");
    archive_write_open_filename (a, zip.getFullPathName().toRawUTF8());
    for (int i = 0; i < 3; ++i)
    {
        const auto text = juce::String::repeatedString ("entry " + juce::String (i) + " ", 2000 * (i + 1)).toStdString();
        auto* entry = archive_entry_new();
        archive_entry_set_pathname_utf8 (entry, ("Lib/file-" + juce::String (i) + ".txt").toRawUTF8());
        archive_entry_set_filetype (entry, AE_IFREG);
        archive_entry_set_perm (entry, 0644);
        archive_entry_set_size (entry, static_cast<la_int64_t> (text.size()));
        archive_write_header (a, entry);
        archive_write_data (a, text.data(), text.size());
        archive_entry_free (entry);
    }
    // Makes the archive longer than the tail that the locate test may read: 200000 characters of
    // 58 kinds hold just under 6 bits each, so about 146000 bytes remain.
    if (fillerBytes > 0)
    {
        // Letters at random, which deflate keeps three quarters of.
        std::string filler (fillerBytes, ' ');
        juce::Random random (7);
        for (auto& c : filler)
            c = static_cast<char> ('A' + random.nextInt (58));
        auto* entry = archive_entry_new();
        archive_entry_set_pathname_utf8 (entry, "Lib/filler.txt");
        archive_entry_set_filetype (entry, AE_IFREG);
        archive_entry_set_perm (entry, 0644);
        archive_entry_set_size (entry, static_cast<la_int64_t> (filler.size()));
        archive_write_header (a, entry);
        archive_write_data (a, filler.data(), filler.size());
        archive_entry_free (entry);
    }
    // Closing writes the directory and the end records; before it the file has no listing to read.
    archive_write_close (a);
    archive_write_free (a);
    return zip;
}

/** True when a local header of this name starts at the offset. */
bool localHeaderAt (const juce::File& zip, juce::int64 offset, const juce::String& name)
{
    juce::FileInputStream in (zip);
    juce::uint8 header[30];
    // The fixed part of a local header is 30 bytes, with the name's length at 26 and the name
    // right after it, where the stream stands once the header is read. A short read counts as no
    // header.
    if (! in.setPosition (offset) || in.read (header, 30) != 30 || vlm::zip::read32 (header) != vlm::zip::Signature::localHeader)
        return false;
    juce::MemoryBlock stored;
    in.readIntoMemoryBlock (stored, vlm::zip::read16 (header + 26));
    return stored.toString() == name;
}

class ZipDirectoryTest : public ::testing::Test
{
protected:
    TempFolder tmp;
};

TEST_F (ZipDirectoryTest, EachEntryTellsWhereItsLocalHeaderAndPackedBytesLie)
{
    for (const bool zip64 : { false, true })
    {
        SCOPED_TRACE (zip64 ? "ZIP64" : "plain");
        const auto zip = writeWithLibarchive (tmp.root.getChildFile (zip64 ? "64.zip" : "plain.zip"), zip64);
        vlm::ZipDirectory directory;
        ASSERT_TRUE (directory.read (zip));
        ASSERT_EQ (directory.entries().size(), 3u);

        // Below any offset, so that the first entry, at 0, passes the check for rising offsets.
        juce::int64 previous = -1;
        for (int i = 0; i < 3; ++i)
        {
            const auto name = "Lib/file-" + juce::String (i) + ".txt";
            const auto& entry = directory.entries().at (name);
            EXPECT_TRUE (localHeaderAt (zip, entry.localHeaderOffset, name)) << name;
            EXPECT_GT (entry.localHeaderOffset, previous);
            // Method 8 is deflate; 0 would be stored.
            EXPECT_EQ (entry.method, 8);
            EXPECT_GT (entry.packedSize, 0);
            EXPECT_LT (entry.packedSize, entry.size); // repeated text deflates
            previous = entry.localHeaderOffset;
        }
        EXPECT_EQ (directory.localHeaderOffsets().size(), 3u);
    }
}

TEST_F (ZipDirectoryTest, StoredEntriesArePackedAsTheyAre)
{
    const auto zip = ZipBuilder().file ("a.txt", "stored bytes").writeTo (tmp / "a.zip");
    const auto source = tmp.root.getChildFile ("stored");
    source.createDirectory();
    source.getChildFile ("a.txt").replaceWithText ("stored bytes, kept as they are");
    juce::ChildProcess zipper;
    // -0 stores without compression and -j drops the folders, so the entry is named a.txt alone.
    ASSERT_TRUE (zipper.start (juce::StringArray { "zip", "-q", "-0", "-j", (tmp / "stored.zip").getFullPathName(), source.getChildFile ("a.txt").getFullPathName() }));
    ASSERT_TRUE (zipper.waitForProcessToFinish (30000));

    vlm::ZipDirectory directory;
    ASSERT_TRUE (directory.read (tmp / "stored.zip"));
    const auto& entry = directory.entries().at ("a.txt");
    EXPECT_EQ (entry.method, 0);
    EXPECT_EQ (entry.packedSize, entry.size);
    EXPECT_EQ (entry.localHeaderOffset, 0);
}

TEST_F (ZipDirectoryTest, TheEndRecordsAreFoundFromTheTailAlone)
{
    for (const bool zip64 : { false, true })
    {
        SCOPED_TRACE (zip64 ? "ZIP64" : "plain");
        const auto zip = writeWithLibarchive (tmp.root.getChildFile (zip64 ? "64.zip" : "plain.zip"), zip64, 200000);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (zip.loadFileAsData (bytes));
        const auto size = static_cast<juce::int64> (bytes.getSize());

        // Only the last bytes can be read, as after a range request for the tail.
        const auto tailFirst = size - vlm::ZipDirectory::tailBytes;
        ASSERT_GT (tailFirst, 0);
        const auto fromTail = [&] (juce::int64 at, void* into, size_t length) {
            // Refuses a read that starts before the tail or runs past the end, so locate() can
            // succeed only on what the tail holds, ZIP64 records included.
            if (at < tailFirst || at + static_cast<juce::int64> (length) > size)
                return false;
            std::memcpy (into, static_cast<const char*> (bytes.getData()) + at, length);
            return true;
        };
        vlm::ZipDirectory::Location where;
        ASSERT_TRUE (vlm::ZipDirectory::locate (fromTail, size, where));
        EXPECT_EQ (where.count, 4u);

        vlm::ZipDirectory fromListing, fromFile;
        // The offset counts from the start of the file and the directory may begin before the
        // tail, so its bytes are taken from the whole archive, as a second range request would
        // bring them.
        ASSERT_TRUE (fromListing.readListing (static_cast<const juce::uint8*> (bytes.getData()) + where.offset, static_cast<size_t> (where.size), where.count));
        ASSERT_TRUE (fromFile.read (zip));
        for (const auto& [name, entry] : fromFile.entries())
            EXPECT_EQ (fromListing.entries().at (name).localHeaderOffset, entry.localHeaderOffset) << name;

        // End records beyond what can be read are not found.
        const auto nothing = [] (juce::int64, void*, size_t) { return false; };
        EXPECT_FALSE (vlm::ZipDirectory::locate (nothing, size, where));
    }
}
TEST_F (ZipDirectoryTest, ZIP64FieldsGiveTheValuesWhose32BitFieldsAreFull)
{
    // An archive of Info-ZIP's, its one directory entry rewritten with the chosen 32-bit fields
    // full and their values in a ZIP64 field, in the order the format gives them.
    const auto source = tmp.root.getChildFile ("source");
    source.createDirectory();
    // Packed first so that a.txt does not start at 0, an offset that a reader missing the ZIP64
    // value could give by chance.
    source.getChildFile ("lead.txt").replaceWithText ("the first entry");
    source.getChildFile ("a.txt").replaceWithText ("stored bytes of the second entry");
    juce::ChildProcess zipper;
    ASSERT_TRUE (zipper.start (juce::StringArray { "zip", "-q", "-0", "-j", (tmp / "plain.zip").getFullPathName(), source.getChildFile ("lead.txt").getFullPathName(), source.getChildFile ("a.txt").getFullPathName() }));
    ASSERT_TRUE (zipper.waitForProcessToFinish (30000));
    vlm::ZipDirectory plain;
    ASSERT_TRUE (plain.read (tmp / "plain.zip"));
    const auto expected = plain.entries().at ("a.txt");
    ASSERT_GT (expected.localHeaderOffset, 0);

    juce::MemoryBlock original;
    ASSERT_TRUE ((tmp / "plain.zip").loadFileAsData (original));
    const auto* bytes = static_cast<const juce::uint8*> (original.getData());
    // The end record is 22 bytes when the archive has no comment; the signature check confirms it
    // starts here.
    const auto endAt = original.getSize() - 22;
    ASSERT_EQ (vlm::zip::read32 (bytes + endAt), vlm::zip::Signature::end);
    const auto directoryAt = vlm::zip::read32 (bytes + endAt + 16);

    struct Case
    {
        const char* what;
        bool size, packed, offset;
    };
    const Case cases[] = { { "the offset", false, false, true }, { "all three", true, true, true }, { "the packed size", false, true, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryOutputStream out;
        // What comes before the directory stays byte for byte, so the offsets of the local headers
        // and of the directory itself remain right.
        out.write (bytes, directoryAt);

        // The lead entry as it is, then the rewritten one.
        const auto* lead = bytes + directoryAt;
        // A directory entry is 46 fixed bytes, then name, extra fields and comment, whose lengths
        // are at 28, 30 and 32: lengths of 8, 24 and 0 give 78.
        const auto leadLength = 46u + vlm::zip::read16 (lead + 28) + vlm::zip::read16 (lead + 30) + vlm::zip::read16 (lead + 32);
        out.write (lead, leadLength);
        const auto* header = lead + leadLength;
        ASSERT_EQ (vlm::zip::read32 (header), vlm::zip::Signature::centralHeader);
        const int nameLength = vlm::zip::read16 (header + 28), extraLength = vlm::zip::read16 (header + 30);

        juce::MemoryOutputStream field;
        // Fills a 32-bit field with 0xffffffff, which sends the reader to the ZIP64 field, and
        // appends the real value there as 8 little-endian bytes.
        const auto full = [&] (bool isFull, int at, juce::int64 value, juce::uint8* fixed) {
            if (! isFull)
                return;
            fixed[at] = fixed[at + 1] = fixed[at + 2] = fixed[at + 3] = 0xff;
            field.writeInt64 (value);
        };
        juce::uint8 fixed[46];
        std::memcpy (fixed, header, 46);
        // The calls follow the ZIP64 field's order, size before packed size, though the fixed
        // header has them the other way round. Values that are not full are left out, so with only
        // the offset chosen it is the first 8 bytes, not the third.
        full (c.size, 24, expected.size, fixed);
        full (c.packed, 20, expected.packedSize, fixed);
        full (c.offset, 42, expected.localHeaderOffset, fixed);
        // 4 bytes of id and length, plus 8 per value: 12 for one value, 28 for three. The entry's
        // extra length has to grow by as much, or a reader would lose its place.
        const auto added = 4 + static_cast<int> (field.getDataSize());
        fixed[30] = static_cast<juce::uint8> ((extraLength + added) & 0xff);
        fixed[31] = static_cast<juce::uint8> ((extraLength + added) >> 8);
        out.write (fixed, 46);
        out.write (header + 46, static_cast<size_t> (nameLength));
        // Id 1 marks the ZIP64 field; the extra fields that zip wrote are kept after it.
        out.writeShort (1);
        out.writeShort (static_cast<short> (field.getDataSize()));
        out << field.getMemoryBlock();
        out.write (header + 46 + nameLength, static_cast<size_t> (extraLength));

        // The end record, with the directory's new size.
        juce::uint8 end[22];
        std::memcpy (end, bytes + endAt, 22);
        // Taken before the end record is added, while what out holds past directoryAt is the
        // directory alone. The end record keeps this size at 12; its entry counts and the offset
        // at 16 still hold.
        const auto directorySize = static_cast<juce::uint32> (out.getDataSize() - directoryAt);
        for (int i = 0; i < 4; ++i)
            end[12 + i] = static_cast<juce::uint8> (directorySize >> (8 * i));
        out.write (end, 22);
        const auto rewritten = tmp / "rewritten.zip";
        ASSERT_TRUE (rewritten.replaceWithData (out.getData(), out.getDataSize()));

        vlm::ZipDirectory directory;
        ASSERT_TRUE (directory.read (rewritten));
        const auto& entry = directory.entries().at ("a.txt");
        EXPECT_EQ (entry.size, expected.size);
        EXPECT_EQ (entry.packedSize, expected.packedSize);
        EXPECT_EQ (entry.localHeaderOffset, expected.localHeaderOffset);
    }
}
} // namespace zipdirectorytest
