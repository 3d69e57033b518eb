#include "ui/DateText.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

TEST (DateTextTest, EachLanguageWritesTheDayItsOwnWay)
{
    // The first of October: English must not read it as the tenth of January.
    const juce::Time firstOfOctober (2024, 9, 1, 12, 0, 0, 0, true);
    const struct
    {
        const char* language;
        const char* expected;
    } cases[] = { { "fr", "01/10/2024" }, { "en", "01 Oct 2024" }, { "es", "01/10/2024" }, { "de", "01.10.2024" } };

    for (const auto& c : cases)
    {
        const ScopedLanguage scoped (c.language);
        EXPECT_EQ (shortDate (firstOfOctober), c.expected) << c.language;
    }
}
