#include "hub/HubReport.h"

void HubReport::setNotice (const juce::String& text)
{
    const juce::ScopedLock sl (lock);
    noticeText = text;
}

juce::String HubReport::notice() const
{
    const juce::ScopedLock sl (lock);
    return noticeText;
}
