#pragma once

#include "hub/HubReport.h"
#include "hub/WorkLane.h"
#include "installer/Installer.h"

#include <atomic>
#include <functional>

//==============================================================================
/**
    Looks now and then whether the installed products still have every file their install
    placed, by presence and size only, so that files deleted or cut short by hand show on the
    product's card without a click: at start and when the window is activated, at most once a
    minute. The look runs on a lane, never on the message thread, and reads no file's bytes.
*/
class DamageWatch
{
public:
    /** Told, on the lane's thread, each checked product's damage: the number of its files
        missing or damaged (0 when it is whole). */
    using Tell = std::function<void (const juce::String& productId, int damagedFiles)>;

    DamageWatch (const Installer& installerToUse, WorkLane& laneToUse, const HubReport& clockOf, Tell tellTo);

    /** Queues a look at these installed products, unless one was queued within the last
        minute. Message thread; cheap. */
    void lookSoon (const juce::StringArray& installedIds);

    /** "1 fichier endommagé ou manquant.", "3 fichiers endommagés ou manquants.". */
    static juce::String messageFor (int damagedFiles);

    /** True for a text messageFor() gives, in the interface language. */
    static bool isDamageMessage (const juce::String& text);

    static constexpr juce::int64 leastPauseMs = juce::int64 (60) * 1000;

private:
    const Installer& installer;
    WorkLane& lane;
    const HubReport& report;
    const Tell tell;
    juce::int64 lastLookMs = 0; // message thread
    std::atomic<bool> looking { false };
};
