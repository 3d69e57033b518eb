#include "core/RetryAfter.h"

#include <gtest/gtest.h>

namespace
{
struct RetryAfterCase
{
    const char* value;
    juce::int64 expectedMs;
};
} // namespace

TEST (RetryAfterTest, SecondsAndEveryHttpDateFormReadAsTheWaitFromNow)
{
    // 1994-11-06 08:49:07 UTC: thirty seconds before the dates below.
    const auto now = juce::Time (juce::int64 (784111747) * 1000);

    const RetryAfterCase cases[] = {
        { "120", 120000 },
        { " 3 ", 3000 },
        { "0", 0 },
        { "Sun, 06 Nov 1994 08:49:37 GMT", 30000 },
        { "Sunday, 06-Nov-94 08:49:37 GMT", 30000 },
        { "Sun Nov  6 08:49:37 1994", 30000 },
        { "Sun, 06 Nov 1994 08:48:37 GMT", 0 }, // already past: no wait
        { "", -1 },
        { "soon", -1 },
        { "-5", -1 },
        { "1.5", -1 },
        { "Sun, 06 Foo 1994 08:49:37 GMT", -1 },
        { "Sun, 06 Nov 1994 25:49:37 GMT", -1 },
        { "Sun, 06 Nov 1994 08:49:37 CET", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (vlm::retryAfterMs (c.value, now), c.expectedMs) << c.value;
}

TEST (RetryAfterTest, AHugeNumberOfSecondsStaysAHugeWait)
{
    // Beyond any cap a caller sets, never an overflow into a negative or small wait.
    EXPECT_GE (vlm::retryAfterMs ("99999999999999999999999", juce::Time::getCurrentTime()), juce::int64 (999999999) * 1000);
}
