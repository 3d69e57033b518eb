/*
 * Doubles a bound per counted failure up to a cap, and draws each pause from it, on top of any
 * wait the server asked for.
 */
#include "hub/Backoff.h"

Backoff::Rules Backoff::forService()
{
    return {};
}

Backoff::Rules Backoff::forDownloads()
{
    Rules rules;
    rules.capMs = juce::int64 (10) * 60 * 1000;
    return rules;
}

Backoff::Backoff (Rules rulesToUse)
    : rules (rulesToUse)
{
}

juce::int64 Backoff::nextBoundMs() const noexcept
{
    // Past 30 doublings every bound is far beyond any cap.
    const auto doublings = juce::jlimit (0, 30, failures);
    return juce::jmin (rules.capMs, rules.firstBoundMs << doublings);
}

juce::int64 Backoff::pauseAfterFailure (Jitter& jitter, juce::int64 askedMs)
{
    // Taken before the count rises, so a first failure gets 2000 << 0 = 2000 ms by default.
    const auto bound = nextBoundMs();
    ++failures;

    const auto spread = rules.jittered ? jitter.upTo (bound) : bound;

    if (rules.honoursRetryAfter && askedMs >= 0)
        return juce::jmin (askedMs, longestAskedMs) + (rules.jittered ? spread : 0);

    return spread;
}
