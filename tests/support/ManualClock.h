#pragma once

#include "hub/HubEnvironment.h"

#include <atomic>
#include <memory>

/** A clock that moves only when the test advances it, so that lifetimes, pauses and refresh
    intervals are tested without waiting for them. Copies share one time. */
class ManualClock
{
public:
    /** The clock a HubEnvironment takes. */
    HubEnvironment::Clock clock() const
    {
        return [t = now] { return t->load(); };
    }

    /** Moves the time forward. */
    void advance (juce::int64 ms) const { *now += ms; }

    /** The time the clock shows. */
    juce::int64 time() const { return now->load(); }

private:
    // Above zero from the start: zero means "never" to the hub.
    std::shared_ptr<std::atomic<juce::int64>> now = std::make_shared<std::atomic<juce::int64>> (1000000);
};
