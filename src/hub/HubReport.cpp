#include "hub/HubReport.h"

#include "core/SteadyClock.h"

#include <limits>

HubReport::HubReport (Clock clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : Clock (vlm::steadyMilliseconds))
{
}

void HubReport::setNotice (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    noticeText = text;
    passesAtMs = 0;
}

void HubReport::inform (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    noticeText = text;
    passesAtMs = text.isEmpty() ? 0 : clock() + passingLifetimeMs;
}

juce::String HubReport::notice() const
{
    const juce::ScopedLock sl (lock);
    return noticeText;
}

bool HubReport::expirePassingNotice()
{
    return expireAt (clock());
}

bool HubReport::expireAt (juce::int64 nowMs)
{
    const juce::ScopedLock sl (lock);
    if (passesAtMs == 0 || nowMs < passesAtMs)
        return false;

    noticeText.clear();
    passesAtMs = 0;
    return true;
}

bool HubReport::dismissPassingNotice()
{
    return expireAt (std::numeric_limits<juce::int64>::max());
}

void HubReport::setPassingLifetime (juce::int64 ms)
{
    const juce::ScopedLock sl (lock);
    passingLifetimeMs = ms;
}
