#include "hub/Backoff.h"
#include "hub/RefreshPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr juce::int64 minute = 60 * 1000;

/** The pauses of the first failures in a row, drawn through a fresh Backoff. */
std::vector<juce::int64> pausesOf (Backoff::Rules rules, Jitter& jitter, int count, juce::int64 askedMs = -1)
{
    Backoff backoff (rules);
    std::vector<juce::int64> pauses;
    for (int i = 0; i < count; ++i)
        pauses.push_back (backoff.pauseAfterFailure (jitter, askedMs));
    return pauses;
}
} // namespace

TEST (BackoffTest, EachPauseIsDrawnBetweenZeroAndTheDoublingBoundUpToTheCap)
{
    struct Case
    {
        const char* name;
        Backoff::Rules rules;
        juce::int64 capMs;
    };
    const Case cases[] = { { "service", Backoff::forService(), 5 * minute }, { "downloads", Backoff::forDownloads(), 10 * minute } };

    Jitter jitter (1);
    for (const auto& c : cases)
    {
        // Many hubs' worth of draws: every pause within its bound, and the bounds reached
        // nearly, so the jitter spreads over all of it rather than a corner.
        std::vector<juce::int64> longest (12, 0), shortest (12, c.capMs);
        for (int hub = 0; hub < 2000; ++hub)
        {
            const auto pauses = pausesOf (c.rules, jitter, 12);
            for (size_t n = 0; n < pauses.size(); ++n)
            {
                const auto bound = juce::jmin (c.capMs, juce::int64 (2000) << n);
                ASSERT_GE (pauses[n], 0) << c.name << " " << n;
                ASSERT_LE (pauses[n], bound) << c.name << " " << n;
                longest[n] = juce::jmax (longest[n], pauses[n]);
                shortest[n] = juce::jmin (shortest[n], pauses[n]);
            }
        }
        for (size_t n = 0; n < longest.size(); ++n)
        {
            const auto bound = juce::jmin (c.capMs, juce::int64 (2000) << n);
            EXPECT_GT (longest[n], bound * 95 / 100) << c.name << " " << n;
            EXPECT_LT (shortest[n], bound * 5 / 100) << c.name << " " << n;
        }
    }
}

TEST (BackoffTest, ARetryAfterIsWaitedInFullPlusJitterAndAtMostAnHour)
{
    Jitter jitter (2);
    for (const juce::int64 asked : { juce::int64 (0), juce::int64 (3000), juce::int64 (120000), 5 * 60 * minute })
    {
        const auto expectedFloor = juce::jmin (asked, Backoff::longestAskedMs);
        const auto pauses = pausesOf (Backoff::forService(), jitter, 10, asked);
        for (size_t n = 0; n < pauses.size(); ++n)
        {
            EXPECT_GE (pauses[n], expectedFloor) << asked << " " << n;
            EXPECT_LE (pauses[n], expectedFloor + juce::jmin (5 * minute, juce::int64 (2000) << n)) << asked << " " << n;
        }
    }

    // Rules that ignore it keep their own pauses.
    auto deaf = Backoff::forService();
    deaf.honoursRetryAfter = false;
    for (const auto pause : pausesOf (deaf, jitter, 3, 120000))
        EXPECT_LE (pause, 8000);
}

TEST (BackoffTest, SourcesWithOtherSeedsDrawOtherPausesAndASuccessStartsOver)
{
    Jitter first (11), second (12);
    EXPECT_NE (pausesOf (Backoff::forService(), first, 10), pausesOf (Backoff::forService(), second, 10));

    Backoff backoff (Backoff::forService());
    for (int i = 0; i < 8; ++i)
        backoff.pauseAfterFailure (first);
    EXPECT_EQ (backoff.nextBoundMs(), 5 * minute);
    backoff.reset();
    EXPECT_EQ (backoff.nextBoundMs(), 2000);

    // Without jitter, every hub waits its whole bound: the beat the hub once had.
    Backoff::Rules fixed;
    fixed.jittered = false;
    fixed.capMs = minute;
    EXPECT_EQ (pausesOf (fixed, first, 7), (std::vector<juce::int64> { 2000, 4000, 8000, 16000, 32000, minute, minute }));
}

TEST (BackoffTest, TheRefreshPlanStartsAtARandomPhaseAndVariesEachPeriodByATenth)
{
    Jitter jitter (3);
    const auto period = RefreshPlan::Rules().periodMs;
    std::vector<juce::int64> phases;

    for (int hub = 0; hub < 200; ++hub)
    {
        RefreshPlan plan { RefreshPlan::Rules() };
        juce::int64 now = 1000;
        EXPECT_FALSE (plan.isDue (now)); // nothing planned before the first answer

        plan.answered (now, jitter);
        const auto phase = plan.nextDue() - now;
        ASSERT_GT (phase, 0);
        ASSERT_LE (phase, period);
        phases.push_back (phase);

        now = plan.nextDue();
        EXPECT_TRUE (plan.isDue (now));
        plan.answered (now, jitter);
        EXPECT_GE (plan.nextDue() - now, period * 9 / 10);
        EXPECT_LE (plan.nextDue() - now, period * 11 / 10);

        // Failures follow the backoff; the answer that ends them starts a new phase.
        plan.failed (now, jitter, -1);
        EXPECT_LE (plan.nextDue() - now, 2000);
        plan.failed (now, jitter, 120000);
        EXPECT_GE (plan.nextDue() - now, 120000);
        EXPECT_LE (plan.nextDue() - now, 124000);
        plan.answered (now, jitter);
        EXPECT_LE (plan.nextDue() - now, period);
    }

    // The phases spread over the whole period.
    std::sort (phases.begin(), phases.end());
    EXPECT_LT (phases.front(), period / 10);
    EXPECT_GT (phases.back(), period * 9 / 10);

    // The beat as it was: whole periods, and a try every minute while offline.
    RefreshPlan lockstep { RefreshPlan::lockstep() };
    lockstep.answered (0, jitter);
    EXPECT_EQ (lockstep.nextDue(), period);
    lockstep.failed (period, jitter, 120000);
    EXPECT_EQ (lockstep.nextDue(), period + minute);
}
