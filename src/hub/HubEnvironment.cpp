#include "hub/HubEnvironment.h"

#include "core/Settings.h"
#include "core/SteadyClock.h"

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
    return { configuredServiceAddress(), Api::defaultHttp(), Session::CredentialStore(), std::move (installerToUse), vlm::steadyMilliseconds };
}

juce::String HubEnvironment::configuredServiceAddress()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("VLM_API", {});
    return configured.isNotEmpty() ? configured : juce::String (vlm::settings::defaultServiceAddress);
}
