#pragma once

#include <juce_events/juce_events.h>

#include <functional>

//==============================================================================
/**
    Hands web addresses, mail addresses and folders to the desktop's opener (xdg-open), which
    starts the user's browser, mail program or file manager.

    Each opener runs as a child process that a thread of its own waits for, so none is left
    behind as a zombie and the message thread never waits. The opener's exit status tells
    whether anything could open the target; that outcome comes back on the message thread.
*/
class ExternalOpener
{
public:
    /** Called on the message thread with true when something opened the target. */
    using Outcome = std::function<void (bool opened)>;

    ExternalOpener() = default;

    /** Starts the opener for the target and returns at once. The outcome is called later on
        the message thread, and never once this object is gone. Message thread. */
    void open (const juce::String& target, Outcome outcome);

    /** The program asked to open things: "xdg-open", or "open" on macOS. */
    static const char* openerProgram() noexcept;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ExternalOpener)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExternalOpener)
};
