#pragma once

#include "hub/Controller.h"
#include "support/MemoryCredentialStore.h"
#include "support/MessagePump.h"
#include "support/SandboxPaths.h"
#include "support/TempFolder.h"

#include <juce_events/juce_events.h>

/** A stand-in for a service that never answers, kept in memory: for the tests whose
    controller needs no service at all. Every request ends as "network". */
inline Api::Transport unreachableService()
{
    return [] (const juce::String&, const juce::String&, const juce::String&, const juce::String&, const juce::String&) { return HttpResponse {}; };
}

/** The address given with unreachableService(): nothing is sent to it. */
inline const char* const unreachableAddress = "http://127.0.0.1:9";

/** A world for a controller tested in-process: the service at this address through this
    transport (the real HTTP one when none), the credentials in memory, the install folders
    below a temporary folder, and the given clock (the steady one when none). */
inline HubEnvironment testEnvironment (const juce::File& root,
                                       const juce::String& serviceAddress,
                                       const MemoryCredentialStore& credentials,
                                       HubEnvironment::Clock clock = nullptr,
                                       Api::Transport transport = nullptr)
{
    return { serviceAddress,
             transport != nullptr ? std::move (transport) : Api::defaultHttp(),
             credentials.store(),
             Installer (sandboxPaths (root)),
             std::move (clock) };
}

/** Records a product in the registry as installed at a version, with one placed path. */
inline bool recordInstalled (const Installer& installer, const juce::String& id, const juce::String& version, const juce::File& placed)
{
    auto registry = installer.readRegistry();
    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty ("version", version);
    entry->setProperty ("paths", juce::Array<juce::var> { juce::var (placed.getFullPathName()) });
    registry.getDynamicObject()->setProperty (juce::Identifier (id), entry.release());
    return installer.writeRegistry (registry);
}

/** Records a product as installed, then has the controller read the registry at once, as
    its periodic check would within a second. */
inline bool recordInstalled (Controller& controller, const juce::String& id, const juce::String& version, const juce::File& placed)
{
    const auto recorded = recordInstalled (controller.getInstaller(), id, version, placed);
    controller.reloadInstalled();
    return recorded;
}

/** The catalogue's product with this id, or a default one when there is none. */
inline Product productWithId (const Controller& controller, const juce::String& id)
{
    for (const auto& p : controller.getProducts())
        if (p.id == id)
            return p;
    return {};
}

/** Pumps the message loop until the condition holds or the time runs out. */
template <typename Condition>
bool waitUntil (Condition condition, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        pumpMessages (10);
    }
    return true;
}

/** Pumps messages until the controller has broadcast this many times more: its timer looks
    at the clock (notices, retries, refreshes) before each of its own broadcasts, so a few of
    them mean it has looked at the present time. */
inline bool broadcastsPass (Controller& controller, int count = 3)
{
    struct Counter : juce::ChangeListener
    {
        int seen = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++seen; }
    } counter;

    controller.addChangeListener (&counter);
    const bool passed = waitUntil ([&] { return counter.seen >= count; }, 30000);
    controller.removeChangeListener (&counter);
    return passed;
}

/** Sets an environment variable for one scope and restores the previous state after. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameToSet, const char* value) : name (nameToSet)
    {
        if (const char* old = ::getenv (name))
            previous = std::string (old), hadValue = true;
        if (value != nullptr)
            ::setenv (name, value, 1);
        else
            ::unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        if (hadValue)
            ::setenv (name, previous.c_str(), 1);
        else
            ::unsetenv (name);
    }

private:
    const char* name;
    std::string previous;
    bool hadValue = false;
};
