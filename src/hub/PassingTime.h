#pragma once

#include <juce_core/juce_core.h>

#include <limits>

//==============================================================================
/**
    When a line that only informs leaves the screen: once its lifetime is over, or at the
    person's next action, whichever comes first. A line that asks for something has no such
    time and stays until something replaces it.

    The notice line and the outcome lines of the cards follow this one rule, on the hub's
    clock (milliseconds that only go forward, above zero).
*/
class PassingTime
{
public:
    /** A line that stays. */
    PassingTime() = default;

    /** A line shown at nowMs that passes lifetimeMs later. */
    static PassingTime after (juce::int64 nowMs, juce::int64 lifetimeMs) noexcept
    {
        PassingTime t;
        t.atMs = juce::jmax (juce::int64 (1), nowMs + lifetimeMs);
        return t;
    }

    /** The moment of the person's next action, as far as a passing line cares: every passing
        line is due by then. */
    static constexpr juce::int64 personActs = std::numeric_limits<juce::int64>::max();

    /** Whether the line passes at all. */
    bool passes() const noexcept { return atMs != 0; }

    /** Whether a passing line is due to leave at this time. */
    bool isDueAt (juce::int64 nowMs) const noexcept { return passes() && nowMs >= atMs; }

private:
    juce::int64 atMs = 0; // zero: the line stays
};
