#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    An action button of a card or of the detail panel, made so that a double-click does what
    one click does.

    A button that has just taken another's place under the pointer, or whose meaning has just
    changed, ignores clicks for a moment (settle()): the second click of a double-click then
    lands on nothing instead of on the next action. An action that cannot be undone asks
    first: its first click turns the label into "Confirmer" for a few seconds, and only a
    click on that, once it has settled, does the action. Return on the focused button counts
    as a click.
*/
class ActionButton : public juce::TextButton,
                     private juce::Timer
{
public:
    /** Milliseconds on a clock that only goes forward. */
    using Clock = std::function<juce::int64()>;

    /** How long clicks are ignored after a change of place or of meaning. */
    static constexpr juce::int64 settleMs = 500;

    /** How long the button waits for the confirming click. */
    static constexpr juce::int64 confirmMs = 4000;

    /** A button with this label that performs the action when clicked; its waits are timed on
        the clock (the system's millisecond counter when none is given). */
    ActionButton (const juce::String& label, std::function<void()> action, Clock clock);
    ~ActionButton() override;

    /** Makes the first click only ask for a confirming one. */
    void setAsksFirst (bool shouldAsk) noexcept { asksFirst = shouldAsk; }

    /** Ignores clicks for settleMs from now: the button has just taken another's place. */
    void settle();

    /** True while the button reads "Confirmer" and waits for the confirming click. */
    bool isAsking() const noexcept { return askingUntil != 0; }

    /** True while clicks are ignored. */
    bool isSettling() const { return clock() < settledUntil; }

protected:
    using juce::TextButton::clicked;
    void clicked() override;

private:
    const std::function<void()> action;
    const Clock clock;
    const juce::String label;
    bool asksFirst = false;
    juce::int64 settledUntil = 0, askingUntil = 0;

    void timerCallback() override;
    void stopAsking();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ActionButton)
};
