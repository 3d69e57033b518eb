#pragma once

#include "hub/Jitter.h"

//==============================================================================
/**
    The pauses between the tries the hub makes by itself after a failure: the resume of a
    stored session, the catalogue asked again while offline, a download waiting to carry on.

    After the n-th failure in a row (from 0), the pause is drawn evenly between 0 and
    min (cap, first bound x 2^n): "full jitter", so that hubs that failed together do not try
    again together. When the server said how long to wait (Retry-After), the pause is at least
    that long, at most an hour, plus the same jitter. What the person asks for does not go
    through here: it goes at once.

    Not thread-safe: its owner guards it.
*/
class Backoff
{
public:
    struct Rules
    {
        juce::int64 firstBoundMs = 2000;
        juce::int64 capMs = juce::int64 (5) * 60 * 1000;
        bool jittered = true; // false: every pause is its whole bound, as the hub once did
        bool honoursRetryAfter = true;
    };

    /** The longest wait a server's Retry-After is given. */
    static constexpr juce::int64 longestAskedMs = juce::int64 (60) * 60 * 1000;

    /** The session and catalogue retries: capped at 5 minutes. */
    static Rules forService();

    /** A download waiting to carry on: capped at 10 minutes. */
    static Rules forDownloads();

    explicit Backoff (Rules rulesToUse);

    /** Counts one more failure and returns the pause before the next try. askedMs: what the
        server asked for in Retry-After, or -1 when it said nothing. */
    juce::int64 pauseAfterFailure (Jitter& jitter, juce::int64 askedMs = -1);

    /** A try got through: the next failure starts from the first bound again. */
    void reset() noexcept { failures = 0; }

    /** The failures in a row counted so far. */
    int failuresInARow() const noexcept { return failures; }

    /** The largest pause the next failure can bring, the server's wait aside. */
    juce::int64 nextBoundMs() const noexcept;

private:
    Rules rules;
    int failures = 0;
};
