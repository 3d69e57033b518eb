#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

//==============================================================================
/**
    How the hub's parts tell the interface what happened: the one notice line shown under
    the form or the grid, and a mark that the state changed in a way the user waits for
    (a session, a catalogue, a finished job), which makes the next refresh come at once.
    Every call is safe from any thread.
*/
class HubReport
{
public:
    /** Replaces the notice line. */
    void setNotice (const juce::String& text);

    /** A copy of the notice line. */
    juce::String notice() const;

    /** Asks for a refresh as soon as the owner's timer looks. */
    void markChanged() noexcept { changed = true; }

    /** True when a change was marked since the last call. */
    bool takeChange() noexcept { return changed.exchange (false); }

private:
    mutable juce::CriticalSection lock;
    juce::String noticeText;
    std::atomic<bool> changed { false };
};
