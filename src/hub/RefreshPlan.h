#pragma once

#include "hub/Backoff.h"

//==============================================================================
/**
    When the catalogue and the news are asked for by themselves: periodically while the
    service answers, and after growing, jittered pauses while it does not.

    The period begins at a random phase at each start (a session begins, the service comes
    back), and each period varies a little, so that hubs started together, or brought back
    together by the end of an outage, drift apart instead of asking on the same beat.

    Times are on the hub's clock. Not thread-safe: its owner guards it.
*/
class RefreshPlan
{
public:
    struct Rules
    {
        juce::int64 periodMs = juce::int64 (30) * 60 * 1000;
        double periodSpread = 0.1; // each period lasts this share more or less, drawn anew
        bool randomPhase = true; // false: the first period after a start is a whole one
        Backoff::Rules retries = Backoff::forService();
    };

    /** The hub's beat as it was before the jitter: a period counted from each fetch, and a
        try every minute while offline. Kept for comparison (the fleet benchmark). */
    static Rules lockstep();

    explicit RefreshPlan (Rules rulesToUse);

    /** A start: the next answer begins a new phase rather than a whole period. */
    void restart() noexcept { starting = true; }

    /** A fetch, or the probe of an offline hub, got its answer at the given time. */
    void answered (juce::int64 now, Jitter& jitter);

    /** A fetch got no answer, or a failing one; askedMs is the Retry-After, or -1. */
    void failed (juce::int64 now, Jitter& jitter, juce::int64 askedMs);

    /** The time of the next fetch; 0 while none is planned (before the first answer). */
    juce::int64 nextDue() const noexcept { return due; }

    /** True once the next fetch is due. */
    bool isDue (juce::int64 now) const noexcept { return due > 0 && now >= due; }

    const Rules& rules() const noexcept { return plan; }

private:
    Rules plan;
    Backoff retries;
    bool starting = true;
    juce::int64 due = 0;
};
