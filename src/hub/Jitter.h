#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

//==============================================================================
/**
    The randomness that keeps many hubs from acting on the same beat: pauses between retries
    and the phase of the periodic refresh. Safe to call from several threads, unlike a bare
    juce::Random.
*/
class Jitter
{
public:
    /** A source with a fixed seed, so that a simulation repeats itself. */
    explicit Jitter (juce::int64 seed);

    /** The process's own source, seeded once per process from the time and the process id,
        so that two hubs started in the same second still draw differently. */
    static Jitter& process();

    /** A duration drawn evenly from 0 to limitMs, both included; 0 when the limit is not
        above zero. */
    juce::int64 upTo (juce::int64 limitMs);

    /** A duration drawn evenly from (1 - spread) to (1 + spread) times the given one. */
    juce::int64 around (juce::int64 durationMs, double spread);

private:
    std::mutex lock;
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE (Jitter)
};
