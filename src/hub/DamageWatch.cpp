/*
 * Runs spaced-out background checks of installed products, handing each completed count to a
 * callback, and words such counts so the text can be recognised later.
 */
#include "hub/DamageWatch.h"

#include "core/Translations.h"

DamageWatch::DamageWatch (const Installer& installerToUse, WorkLane& laneToUse, const HubReport& clockOf, Tell tellTo)
    : installer (installerToUse),
      lane (laneToUse),
      report (clockOf),
      tell (std::move (tellTo))
{
}

void DamageWatch::lookSoon (const juce::StringArray& installedIds)
{
    const auto now = report.now();
    // The exchange comes last: an earlier refusal must not set the flag, since only the queued
    // task clears it.
    if (installedIds.isEmpty() || (lastLookMs > 0 && now - lastLookMs < leastPauseMs) || looking.exchange (true))
        return;

    lastLookMs = now;

    // Not one of the interface's tasks: nobody waits for it.
    lane.runQuietly ([this, installedIds] {
        for (const auto& id : installedIds)
        {
            const auto result = installer.quickCheck (id);
            // A check with another outcome tells nothing, so it is not mistaken for 0 damaged
            // files.
            if (result.outcome == InstalledCheck::Outcome::checked && tell != nullptr)
                tell (id, result.missing.size() + result.damaged.size());
        }
        looking = false;
    });
}

juce::String DamageWatch::messageFor (int damagedFiles)
{
    if (damagedFiles == 1)
        return "1 fichier endommagé ou manquant."_u;
    return "{n} fichiers endommagés ou manquants."_u.replace ("{n}", juce::String (damagedFiles));
}

bool DamageWatch::isDamageMessage (const juce::String& text)
{
    if (text == messageFor (1))
        return true;

    // Rebuilding the sentence from its leading number makes the match exact: "03 fichiers..."
    // yields 3 and fails.
    const auto count = text.upToFirstOccurrenceOf (" ", false, false);
    return count.containsOnly ("0123456789") && count.isNotEmpty() && text == messageFor (count.getIntValue());
}
