#pragma once

#include "hub/PassingTime.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    How the hub's parts tell the interface what happened: the one notice line shown under
    the form or in the header, and a mark that the state changed in a way the user waits for
    (a session, a catalogue, a finished job), which makes the next refresh come at once.

    A notice either asks the person for something (sign in again, another password) and
    stays until replaced, or only informs (an account created, a count of updates) and
    passes: it leaves after its lifetime or at the person's next action, whichever is first.
    Every call is safe from any thread.
*/
class HubReport
{
public:
    /** Milliseconds on a clock that only goes forward, always above zero. */
    using Clock = std::function<juce::int64()>;

    /** A report that times its passing notices on this clock (the steady clock when none). */
    explicit HubReport (Clock clockToUse = nullptr);

    /** How long a passing notice stays when nothing else happens. */
    static constexpr juce::int64 defaultPassingLifetimeMs = 10000;

    /** Replaces the notice line with one that stays until replaced. */
    void setNotice (const juce::String& text);

    /** Replaces the notice line with one that only informs and passes. */
    void inform (const juce::String& text);

    /** A copy of the notice line. */
    juce::String notice() const;

    /** Removes a passing notice older than its lifetime; true when one went. */
    bool expirePassingNotice();

    /** The person acted: a passing notice goes at once; true when one went. */
    bool dismissPassingNotice();

    /** The time on the report's clock. */
    juce::int64 now() const { return clock(); }

    /** When a line that only informs and is shown now passes: the notices' own lifetime, so
        that every passing line of the hub leaves alike. */
    PassingTime passingFromNow() const;

    /** Replaces how long passing notices stay (tests shorten it). */
    void setPassingLifetime (juce::int64 ms);

    /** Asks for a refresh at once: the owner is woken, if it asked to be. */
    void markChanged()
    {
        changed = true;
        if (wakeOwner != nullptr)
            wakeOwner();
    }

    /** How the owner is woken for a marked change, from any thread. Set once, before any
        part can mark a change. */
    void setWaker (std::function<void()> wake) { wakeOwner = std::move (wake); }

    /** True when a change was marked since the last call. */
    bool takeChange() noexcept { return changed.exchange (false); }

private:
    const Clock clock;
    mutable juce::CriticalSection lock;
    juce::String noticeText;
    PassingTime passing; // the notice's, or none: it stays
    juce::int64 passingLifetimeMs = defaultPassingLifetimeMs;
    std::atomic<bool> changed { false };
    std::function<void()> wakeOwner;

    bool expireAt (juce::int64 nowMs);
};
