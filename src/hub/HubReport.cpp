/*
 * Keeps one notice line together with the time it passes, changed under one lock so that a text is
 * never paired with another notice's time. Timed expiry and the person's action both go through
 * expireAt and differ only in the time they hand it.
 */
#include "hub/HubReport.h"

#include "core/SteadyClock.h"

HubReport::HubReport (Clock clockToUse)
    : clock (clockToUse != nullptr ? std::move (clockToUse) : Clock (vlm::steadyMilliseconds))
{
}

void HubReport::setNotice (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    noticeText = text;
    passing = {};
}

void HubReport::inform (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    noticeText = text;
    // With the default lifetime, a notice set at 5000 passes at 15000. An empty text gets no time,
    // as nothing is left to expire.
    passing = text.isEmpty() ? PassingTime() : PassingTime::after (clock(), passingLifetimeMs);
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
    if (! passing.isDueAt (nowMs))
        return false;

    noticeText.clear();
    passing = {};
    return true;
}

bool HubReport::dismissPassingNotice()
{
    return expireAt (PassingTime::personActs);
}

PassingTime HubReport::passingFromNow() const
{
    const juce::ScopedLock sl (lock);
    return PassingTime::after (clock(), passingLifetimeMs);
}

void HubReport::setPassingLifetime (juce::int64 ms)
{
    const juce::ScopedLock sl (lock);
    passingLifetimeMs = ms;
}
