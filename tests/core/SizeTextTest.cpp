/*
 * Checks the texts shown for sizes, time left, transfers and downloads, mainly in French and
 * English. A ScopedLanguage chooses the language before each text is made, and the expected
 * literals are decoded as UTF-8 for the comparison. Sizes and times are rounded before their unit
 * is settled, so a value just under a limit already reads in the next unit. Figures that are not
 * known leave no part behind in the combined lines.
 */
#include "core/SizeText.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

namespace
{
// juce::String's plain const char* constructor expects ASCII, so texts with "é" or "·" have to be
// decoded explicitly.
juce::String sizeTextUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
} // namespace

TEST (SizeTextTest, BytesInDecimalUnitsWithTheLanguagesDecimalMark)
{
    // The units are 64-bit so that products such as 9960 * MB, beyond the range of a 32-bit int,
    // do not overflow.
    constexpr juce::int64 kB = 1000, MB = 1000 * kB, GB = 1000 * MB;
    struct Case
    {
        juce::int64 bytes;
        const char *fr, *en, *es, *de;
    };
    // One decimal is kept below ten units: 2349 MB is 2.349 GB and reads "2.3 GB", while 9.96 GB
    // rounds to 10.0 and loses its decimal. 999600 kB is 999.6 MB, which rounds to 1000 and so
    // moves up to "1 GB".
    const Case cases[] = {
        { 0, "0 o", "0 B", "0 B", "0 B" },
        { 999, "999 o", "999 B", "999 B", "999 B" },
        { 1000, "1 ko", "1 kB", "1 kB", "1 kB" },
        { 12 * kB + 340, "12 ko", "12 kB", "12 kB", "12 kB" },
        { 340 * MB, "340 Mo", "340 MB", "340 MB", "340 MB" },
        { 1200 * MB, "1,2 Go", "1.2 GB", "1,2 GB", "1,2 GB" },
        { 2349 * MB, "2,3 Go", "2.3 GB", "2,3 GB", "2,3 GB" },
        { 9960 * MB, "10 Go", "10 GB", "10 GB", "10 GB" }, // rounds to ten: no decimal
        { 999600 * kB, "1 Go", "1 GB", "1 GB", "1 GB" }, // would read "1000 Mo"
        { 2 * GB, "2 Go", "2 GB", "2 GB", "2 GB" }, // no ",0"
        { 3 * 1000 * GB, "3 To", "3 TB", "3 TB", "3 TB" },
    };

    for (const auto& c : cases)
    {
        for (const auto& [language, expected] : { std::pair { "fr", c.fr }, { "en", c.en }, { "es", c.es }, { "de", c.de } })
        {
            const ScopedLanguage scoped (language);
            EXPECT_EQ (vlm::SizeText::bytes (c.bytes), sizeTextUtf8 (expected)) << language << " " << c.bytes;
        }
    }
}

TEST (SizeTextTest, TimeLeftIsRoundedAsPeopleSayIt)
{
    struct Case
    {
        double seconds;
        const char *fr, *en;
    };
    // The steps grow with the time: five seconds, then a minute, then five minutes from an hour
    // on. 57.4 s rounds to 55 s but 58 s to 60, read as "1 min"; 84 minutes become 85, "1 h 25
    // min"; 2 h and 100 s fall back to "2 h".
    const Case cases[] = {
        { 0.0, "quelques secondes", "a few seconds left" },
        { 7.4, "quelques secondes", "a few seconds left" },
        { 8.0, "10 s", "10 s left" },
        { 42.0, "40 s", "40 s left" },
        { 57.4, "55 s", "55 s left" },
        { 58.0, "1 min", "1 min left" },
        { 89.0, "1 min", "1 min left" },
        { 91.0, "2 min", "2 min left" },
        { 59.0 * 60.0, "59 min", "59 min left" },
        { 3600.0 + 24.0 * 60.0, "1 h 25 min", "1 h 25 min left" },
        { 2.0 * 3600.0 + 100.0, "2 h", "2 h left" },
    };

    for (const auto& c : cases)
    {
        {
            const ScopedLanguage french ("fr");
            EXPECT_EQ (vlm::SizeText::timeLeft (c.seconds), sizeTextUtf8 (c.fr)) << c.seconds;
        }
        // The French object sits in a block of its own, so it is destroyed before this one is
        // made.
        const ScopedLanguage english ("en");
        EXPECT_EQ (vlm::SizeText::timeLeft (c.seconds), sizeTextUtf8 (c.en)) << c.seconds;
    }
}

TEST (SizeTextTest, TheTransferLineHasOnlyTheFiguresKnown)
{
    constexpr juce::int64 MB = 1000 * 1000;
    const ScopedLanguage french ("fr");
    // A total of 0, a rate of 0 or a negative time left stands for a figure not known; its part is
    // left out together with its separator.
    const auto join = [] (juce::int64 received, juce::int64 total, double rate, double left) {
        return vlm::SizeText::transferParts (received, total, rate, left).joinIntoString (vlm::SizeText::separator());
    };

    EXPECT_EQ (join (1100 * MB, 2600 * MB, 23.0 * MB, 60.0), sizeTextUtf8 ("1,1 Go sur 2,6 Go · 23 Mo/s · 1 min"));
    EXPECT_EQ (join (1100 * MB, 2600 * MB, 23.0 * MB, -1.0), sizeTextUtf8 ("1,1 Go sur 2,6 Go · 23 Mo/s")); // not steady yet
    EXPECT_EQ (join (1100 * MB, 2600 * MB, 0.0, -1.0), sizeTextUtf8 ("1,1 Go sur 2,6 Go")); // not measured yet
    EXPECT_EQ (join (1100 * MB, 0, 23.0 * MB, -1.0), sizeTextUtf8 ("1,1 Go · 23 Mo/s")); // no size known

    // The French object is still in scope here, so the two nest and this one is destroyed first.
    const ScopedLanguage english ("en");
    EXPECT_EQ (join (1100 * MB, 2600 * MB, 23.0 * MB, 60.0), sizeTextUtf8 ("1.1 GB of 2.6 GB · 23 MB/s · 1 min left"));
}

TEST (SizeTextTest, TheSizesLineShowsWhatTheCatalogueGives)
{
    constexpr juce::int64 MB = 1000 * 1000;
    struct Case
    {
        const char* language;
        juce::int64 download, installed;
        const char* expected;
    };
    // A size of 0 means the catalogue gives none: its label goes too, and with both at 0 the line
    // is empty.
    const Case cases[] = {
        { "fr", 1200 * MB, 2300 * MB, "Téléchargement : 1,2 Go · Sur le disque : 2,3 Go" },
        { "en", 1200 * MB, 2300 * MB, "Download: 1.2 GB · On disk: 2.3 GB" },
        { "fr", 1200 * MB, 0, "Téléchargement : 1,2 Go" },
        { "fr", 0, 2300 * MB, "Sur le disque : 2,3 Go" },
        { "fr", 0, 0, "" },
    };

    for (const auto& c : cases)
    {
        const ScopedLanguage scoped (c.language);
        EXPECT_EQ (vlm::SizeText::sizesLine (c.download, c.installed), sizeTextUtf8 (c.expected)) << c.language;
    }
}
