#include "ui/ActionButton.h"

#include "core/Translations.h"

namespace
{
// How often an asking button looks whether its time is up: the label comes back within this.
constexpr int askingCheckMs = 100;

juce::int64 millisecondCounter()
{
    return static_cast<juce::int64> (juce::Time::getMillisecondCounter());
}
} // namespace

ActionButton::ActionButton (const juce::String& labelToShow, std::function<void()> actionToPerform, Clock clockToUse)
    : juce::TextButton (labelToShow),
      action (std::move (actionToPerform)),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock (millisecondCounter)),
      label (labelToShow)
{
}

ActionButton::~ActionButton() = default;

void ActionButton::settle()
{
    settledUntil = clock() + settleMs;
}

void ActionButton::clicked()
{
    // The second click of a double-click, on a button that has just appeared or changed.
    if (isSettling())
        return;

    if (asksFirst && ! isAsking())
    {
        askingUntil = clock() + confirmMs;
        setButtonText ("Confirmer"_u);
        settle();
        startTimer (askingCheckMs);
        return;
    }

    stopAsking();

    // Copied: the action may lead the owner to replace this button.
    const auto perform = action;
    if (perform != nullptr)
        perform();
}

void ActionButton::timerCallback()
{
    if (! isAsking() || clock() < askingUntil)
        return;

    // Back to its first meaning, which is a change of meaning too.
    stopAsking();
    settle();
}

void ActionButton::stopAsking()
{
    stopTimer();

    if (! isAsking())
        return;

    askingUntil = 0;
    setButtonText (label);
}
