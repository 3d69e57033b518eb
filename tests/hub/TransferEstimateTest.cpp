#include "hub/TransferEstimate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Bytes arriving at a held rate in uneven bursts, reported about every 20 ms as a download
    loop sees them: what a link throttled to that rate delivers. */
struct HeldLink
{
    double bytesPerSecond;
    juce::int64 kept = 0; // bytes there before the download started
    juce::Random random { 37 };
    juce::int64 inHand = 0;

    /** Bytes in hand at this moment: the rate, but late by up to a tenth of a second. */
    juce::int64 receivedAt (double seconds)
    {
        const auto late = 0.1 * random.nextDouble();
        inHand = juce::jmax (inHand, kept + static_cast<juce::int64> (bytesPerSecond * juce::jmax (0.0, seconds - late)));
        return inHand;
    }
};
} // namespace

TEST (TransferEstimateTest, AHeldLinkGivesATimeLeftWithinAFifthOfTheTruthFromTheFifthSecond)
{
    // 400 MB at 20 MB/s: twenty seconds of download.
    constexpr juce::int64 total = 400'000'000;
    HeldLink link { 20.0e6 };
    TransferEstimate estimate;

    int checked = 0;
    for (double t = 0.0;; t += 0.02)
    {
        const auto received = juce::jmin (total, link.receivedAt (t));
        estimate.add (received, t);
        if (received == total)
            break;

        const auto truth = static_cast<double> (total - received) / link.bytesPerSecond;
        if (t >= 5.0 && truth >= 0.5)
        {
            const auto left = estimate.secondsLeft (total);
            ASSERT_GE (left, 0.0) << "no time left shown at " << t << " s";
            ASSERT_NEAR (left, truth, 0.2 * truth) << "at " << t << " s";
            ++checked;
        }
    }
    EXPECT_GT (checked, 500);
    EXPECT_NEAR (estimate.bytesPerSecond(), 20.0e6, 1.0e6);
}

TEST (TransferEstimateTest, KeptBytesCountAsDoneNotAsSpeed)
{
    // A cut download resumed with 300 of its 400 MB kept, then arriving at 2 MB/s.
    constexpr juce::int64 total = 400'000'000;
    HeldLink link { 2.0e6, 300'000'000 };
    TransferEstimate estimate;

    for (double t = 0.0; t <= 6.0; t += 0.05)
        estimate.add (link.receivedAt (t), t);

    EXPECT_NEAR (estimate.bytesPerSecond(), 2.0e6, 0.2e6);
    const auto truth = static_cast<double> (total - link.inHand) / 2.0e6;
    EXPECT_NEAR (estimate.secondsLeft (total), truth, 0.1 * truth);
}

TEST (TransferEstimateTest, NoTimeLeftUntilTheSpeedHoldsNorWithoutATotal)
{
    TransferEstimate estimate;

    // Under a second: no speed yet; under a whole window: no time left.
    estimate.add (0, 0.0);
    estimate.add (1'000'000, 0.5);
    EXPECT_EQ (estimate.bytesPerSecond(), 0.0);
    estimate.add (2'000'000, 1.0);
    estimate.add (4'000'000, 2.0);
    EXPECT_NEAR (estimate.bytesPerSecond(), 2.0e6, 1.0);
    EXPECT_LT (estimate.secondsLeft (100'000'000), 0.0);

    // A link that speeds up fourfold half-way through its window is not steady.
    TransferEstimate changing;
    for (double t = 0.0; t <= 3.2; t += 0.1)
        changing.add (static_cast<juce::int64> (t < 1.6 ? t * 1.0e6 : 1.6e6 + (t - 1.6) * 4.0e6), t);
    EXPECT_FALSE (changing.isSteady());
    EXPECT_LT (changing.secondsLeft (100'000'000), 0.0);

    // Steady, but with no total there is nothing to count down to.
    TransferEstimate held;
    for (int tenths = 0; tenths <= 40; ++tenths)
        held.add (tenths * 100'000, tenths / 10.0);
    EXPECT_TRUE (held.isSteady());
    EXPECT_LT (held.secondsLeft (0), 0.0);
    EXPECT_NEAR (held.secondsLeft (10'000'000), 6.0, 0.01);
}

TEST (TransferEstimateTest, AFileStartedAgainIsMeasuredAgain)
{
    TransferEstimate estimate;
    for (double t = 0.0; t <= 4.0; t += 0.1)
        estimate.add (static_cast<juce::int64> (t * 1.0e6), t);
    ASSERT_TRUE (estimate.isSteady());

    // The server sent the whole file again from its first byte.
    estimate.add (0, 4.1);
    EXPECT_FALSE (estimate.isSteady());
    EXPECT_EQ (estimate.bytesPerSecond(), 0.0);
    EXPECT_LT (estimate.secondsLeft (10'000'000), 0.0);
}
