#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own step of its dispatch loop on Linux. The library is built without modal loops,
// as the application is, so the tests drive the queue through this instead.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Delivers queued messages (timers, async calls, change broadcasts) for about this long. */
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
