#include "hub/DoneNotices.h"

#include "core/Translations.h"

DoneNotices::DoneNotices (const HubReport& clockOf) : report (clockOf) {}

void DoneNotices::installEnded (const juce::String& productName, juce::int64 startedMs, const juce::String& outcome) const
{
    // The person who stopped it, or closed the hub, knows already.
    if (send == nullptr || windowActive || outcome == "Annulé."_u || report.now() - startedMs <= longJobMs)
        return;

    send (productName + (outcome.isEmpty() ? " est installé."_u : " n'a pas pu être installé."_u));
}
