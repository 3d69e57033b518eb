#pragma once

#include "hub/HubReport.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

//==============================================================================
/**
    Tells the person, through the desktop, that a long install has ended while they were
    elsewhere: one notification per install, update or repair that ran for more than
    longJobMs (from when its task started: waiting in the lane's queue is not running) and
    ended while the window was not active. A job the person stopped ends without one.
*/
class DoneNotices
{
public:
    /** Shows one desktop notification; returns at once (the desktop is asked elsewhere). */
    using Send = std::function<void (const juce::String& text)>;

    /** A job that runs longer than this may have lost the person's attention. */
    static constexpr juce::int64 longJobMs = 30000;

    /** Notices timed on the report's clock. */
    explicit DoneNotices (const HubReport& clockOf);

    /** Where notifications go; without it, none is sent. Set once, before the first job. */
    void sendThrough (Send sender) { send = std::move (sender); }

    /** The window became active or stopped being so (message thread). */
    void setWindowActive (bool active) noexcept { windowActive = active; }

    /** When a job starting now starts, on the hub's clock. */
    juce::int64 now() const { return report.now(); }

    /** An install of the product, begun at startedMs, ended with this outcome (empty: it
        is installed). Any thread. */
    void installEnded (const juce::String& productName, juce::int64 startedMs, const juce::String& outcome) const;

private:
    const HubReport& report;
    Send send;
    std::atomic<bool> windowActive { true }; // until the window says otherwise

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DoneNotices)
};
