/*
 * Checks reading the start of a text file under two limits: a cap on the size of the whole file
 * and a count of bytes to read. A count that falls inside a UTF-8 character drops that character.
 * A missing file, a folder, a FIFO or a file over the cap gives an empty string. Each test works
 * in a temporary folder of its own.
 */
#include "core/SafeFile.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

TEST (SafeFileTest, ReadsTheFirstBytesAndEndsOnAWholeCharacter)
{
    struct Case
    {
        const char* name;
        const char* contents; // UTF-8
        int bytes;
        const char* expected; // UTF-8
    };

    // The count is in bytes, not characters: "ab\xc3\xa9z" cut at 3 would keep half of the
    // two-byte character, so only "ab" is left, while 4 keeps it whole. The "z" also ends the hex
    // escape before it, as it is no hex digit.
    const Case cases[] = {
        { "shorter than asked: whole", "abc", 10, "abc" },
        { "longer: cut at the count", "abcdef", 4, "abcd" },
        { "two-byte character cut in half", "ab\xc3\xa9z", 3, "ab" },
        { "two-byte character whole at the end", "ab\xc3\xa9z", 4, "ab\xc3\xa9" },
        { "three-byte character cut after one byte", "a\xe2\x86\x92z", 2, "a" },
        { "three-byte character cut after two bytes", "a\xe2\x86\x92z", 3, "a" },
        { "four-byte character whole", "\xf0\x9f\x8e\xb9z", 4, "\xf0\x9f\x8e\xb9" },
        { "nothing asked", "abc", 0, "" },
    };

    const TempFolder tmp;
    const auto file = tmp / "start.json";

    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (c.contents))) << c.name;
        EXPECT_EQ (vlm::readTextFileStart (file, 1 << 20, c.bytes), juce::String::fromUTF8 (c.expected)) << c.name;
    }
}

TEST (SafeFileTest, ReadsPastOneBlockAndNoFurther)
{
    const TempFolder tmp;
    const auto file = tmp / "large.json";
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("0123456789", 50000)));

    const auto start = vlm::readTextFileStart (file, 1 << 20, 200001);
    EXPECT_EQ (start.length(), 200001);
    // The first 200000 characters are whole runs of ten digits ending in "9"; the one after them
    // is the "0" of the next run.
    EXPECT_TRUE (start.endsWith ("90"));
}

TEST (SafeFileTest, WhatIsNotASmallRegularFileGivesNothingAtOnce)
{
    const TempFolder tmp;

    const auto missing = tmp / "missing.json";
    EXPECT_EQ (vlm::readTextFileStart (missing, 1 << 20, 100), "");

    const auto folder = tmp / "folder";
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (vlm::readTextFileStart (folder, 1 << 20, 100), "");

    // A FIFO with no writer would block a plain open.
    const auto fifo = tmp / "fifo";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (vlm::readTextFileStart (fifo, 1 << 20, 100), "");

    // Past the cap the file counts as damaged, even though its start would fit.
    const auto large = tmp / "large.json";
    // 5000 one-byte characters exceed the cap of 4096, though the 100 bytes asked for lie well
    // within it.
    ASSERT_TRUE (large.replaceWithText (juce::String::repeatedString ("x", 5000)));
    EXPECT_EQ (vlm::readTextFileStart (large, 4096, 100), "");
}
