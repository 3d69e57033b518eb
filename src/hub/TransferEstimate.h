#pragma once

#include <juce_core/juce_core.h>

#include <deque>

//==============================================================================
/**
    The speed of one download, smoothed over its last few seconds, and the time it has left
    once that speed is steady. Fed on the downloading thread with the bytes in hand and the
    time they were counted at, so that the interface only reads the figures it leaves.

    Bytes that were there before the download started (a cut download's kept bytes) count as
    done, not as speed; a count that goes down means the file started again, and the
    measuring with it.
*/
class TransferEstimate
{
public:
    /** How far back the speed looks. */
    static constexpr double windowSeconds = 3.0;

    /** The download has this many bytes in hand at this moment (seconds on a steady clock). */
    void add (juce::int64 received, double seconds);

    /** Bytes a second over the last few seconds; 0 until a second has been measured. */
    double bytesPerSecond() const noexcept { return rate; }

    /** Seconds until this many bytes are in hand at the present speed, once it is steady;
        negative until then, and when the total is unknown. */
    double secondsLeft (juce::int64 total) const noexcept;

    /** True once the speed has held for a whole window: the time left means something. */
    bool isSteady() const noexcept { return steady; }

private:
    struct Sample
    {
        double seconds;
        juce::int64 bytes;
    };

    std::deque<Sample> samples;
    double keptAt = 0.0; // when the newest sample was first kept
    double rate = 0.0;
    bool steady = false;

    void restart (const Sample& first);
    double rateBetween (const Sample& from, const Sample& to) const noexcept;
};
