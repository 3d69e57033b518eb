/*
 * Draws random durations from one generator, each draw under the lock because juce::Random changes
 * its state with every number it gives.
 */
#include "hub/Jitter.h"

#include <cmath>
#include <unistd.h>

Jitter::Jitter (juce::int64 seed)
    : random (seed)
{
}

Jitter& Jitter::process()
{
    static Jitter source (juce::Time::getHighResolutionTicks() ^ (static_cast<juce::int64> (::getpid()) << 32)
                          ^ juce::Time::currentTimeMillis());
    return source;
}

juce::int64 Jitter::upTo (juce::int64 limitMs)
{
    if (limitMs <= 0)
        return 0;

    const std::lock_guard<std::mutex> held (lock);
    const auto drawn = static_cast<juce::uint64> (random.nextInt64());
    // The added one makes the limit itself reachable: for 1000 the remainder runs from 0 to 1000.
    // The draw is taken as unsigned because a negative one would leave a negative remainder.
    return static_cast<juce::int64> (drawn % (static_cast<juce::uint64> (limitMs) + 1));
}

juce::int64 Jitter::around (juce::int64 durationMs, double spread)
{
    double factor = 0;
    {
        const std::lock_guard<std::mutex> held (lock);
        factor = 1.0 + spread * (2.0 * random.nextDouble() - 1.0);
    }
    return static_cast<juce::int64> (std::llround (static_cast<double> (durationMs) * factor));
}
