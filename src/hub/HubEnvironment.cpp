/*
 * Gathers the outside parts the hub runs on, either handed in one by one or built from the real
 * system. The system() without arguments makes an installer on the default folders and passes it
 * to the other, which goes through the constructor and then sets the notifier, since the
 * constructor leaves that empty.
 */
#include "hub/HubEnvironment.h"

#include "core/Settings.h"
#include "core/SteadyClock.h"
#include "service/DesktopNotifications.h"

#include <memory>

// A null clock falls back to the steady one, so clock can be called unchecked; the transport has
// no fallback and must be handed in.
HubEnvironment::HubEnvironment (juce::String serviceAddressToUse,
                                Api::Transport transportToUse,
                                Session::CredentialStore credentialsToUse,
                                Installer installerToUse,
                                Clock clockToUse)
    : serviceAddress (std::move (serviceAddressToUse)),
      transport (std::move (transportToUse)),
      credentials (std::move (credentialsToUse)),
      installer (std::move (installerToUse)),
      clock (clockToUse != nullptr ? std::move (clockToUse) : Clock (vlm::steadyMilliseconds))
{
    jassert (transport != nullptr);
}

HubEnvironment HubEnvironment::system()
{
    return system (Installer (Installer::Paths::defaults()));
}

HubEnvironment HubEnvironment::system (Installer installerToUse)
{
    HubEnvironment world { configuredServiceAddress(), Api::defaultHttp(), Session::CredentialStore(), std::move (installerToUse), vlm::steadyMilliseconds };

    // Shared by the copies of the sender; the last one to go stops its thread.
    const auto desktop = std::make_shared<DesktopNotifications> (JUCE_APPLICATION_NAME_STRING, VLM_BUNDLE_ID);
    world.notifier = [desktop] (const juce::String& text) { desktop->show (text); };
    return world;
}

juce::String HubEnvironment::configuredServiceAddress()
{
    // The empty default makes an unset variable read like an empty one.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VLM_API", {});
    return configured.isNotEmpty() ? configured : juce::String (vlm::settings::defaultServiceAddress);
}
