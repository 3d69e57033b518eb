#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    Whether the control with the keyboard focus draws its ring: only while the person is
    using the keyboard. A navigation key (Tab, an arrow, Return, Space, Escape) shows the
    rings, a mouse click hides them until the next such key; the focus itself moves the
    same either way. One state for the whole interface, on the message thread; at start the
    rings are hidden.
*/
class FocusRings
{
public:
    /** True when the component has the keyboard focus and rings are shown. */
    static bool shownOn (const juce::Component& c);

    static bool shown() noexcept;

    /** Shows the rings; the focused control is repainted when that changes anything. */
    static void show();

    /** Hides the rings; the focused control is repainted when that changes anything. */
    static void hide();

private:
    static void set (bool shouldShow);
};
