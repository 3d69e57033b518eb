#include "hub/TransferEstimate.h"

#include <cmath>

namespace
{
/** Samples closer than this are one. */
constexpr double sampleSpacingSeconds = 0.05;

/** A speed measured over less than this jumps with every burst of the link. */
constexpr double shortestMeasureSeconds = 1.0;

/** The two halves of the window agree this closely when the speed is steady. */
constexpr double steadyAgreement = 0.25;
} // namespace

void TransferEstimate::restart (const Sample& first)
{
    samples.clear();
    samples.push_back (first);
    keptAt = first.seconds;
    rate = 0.0;
    steady = false;
}

double TransferEstimate::rateBetween (const Sample& from, const Sample& to) const noexcept
{
    const auto span = to.seconds - from.seconds;
    return span > 0.0 ? static_cast<double> (to.bytes - from.bytes) / span : 0.0;
}

void TransferEstimate::add (juce::int64 received, double seconds)
{
    const Sample now { seconds, received };

    if (samples.empty() || received < samples.back().bytes || seconds < samples.back().seconds)
        return restart (now);

    // Close to the last one kept, a count only brings that one up to date: a fast link
    // reports thousands of times a second.
    if (samples.size() > 1 && seconds - keptAt < sampleSpacingSeconds)
    {
        samples.back() = now;
    }
    else
    {
        samples.push_back (now);
        keptAt = seconds;
    }

    // One sample older than the window stays, so the window is always spanned whole.
    while (samples.size() > 2 && seconds - samples[1].seconds >= windowSeconds)
        samples.pop_front();

    const auto& oldest = samples.front();
    const auto span = seconds - oldest.seconds;
    if (span < shortestMeasureSeconds)
        return;

    rate = rateBetween (oldest, now);

    // Steady once a whole window has gone by with both its halves at about the same speed;
    // from then on the time left stays on the screen, following the smoothed speed.
    if (! steady && span >= windowSeconds)
    {
        const auto middle = seconds - span / 2.0;
        auto half = samples.begin();
        while (half != samples.end() && half->seconds < middle)
            ++half;

        if (half != samples.end() && half != samples.begin())
        {
            const auto older = rateBetween (oldest, *half);
            const auto newer = rateBetween (*half, now);
            steady = older > 0.0 && std::abs (newer - older) <= steadyAgreement * older;
        }
    }
}

double TransferEstimate::secondsLeft (juce::int64 total) const noexcept
{
    if (! steady || rate <= 0.0 || total <= 0 || samples.empty())
        return -1.0;

    return static_cast<double> (juce::jmax (juce::int64 (0), total - samples.back().bytes)) / rate;
}
