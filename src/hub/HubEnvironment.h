#pragma once

#include "hub/DoneNotices.h"
#include "hub/Session.h"
#include "installer/Installer.h"
#include "service/Api.h"

#include <juce_core/juce_core.h>

#include <functional>

//==============================================================================
/**
    Everything the hub takes from outside itself: the service's address and the transport its
    requests go through, the credential store that keeps the session between runs, the
    install engine with its folders, the clock that times notices, retries and refreshes, and
    the desktop's notifications.

    The application builds it from this system's real parts (system()); a test hands in
    stand-ins for whatever it is not about, so the hub runs in-process, fast and in parallel.
*/
class HubEnvironment
{
public:
    /** Milliseconds on a clock that only goes forward, always above zero. */
    using Clock = std::function<juce::int64()>;

    /** A world of these parts. */
    HubEnvironment (juce::String serviceAddressToUse,
                    Api::Transport transportToUse,
                    Session::CredentialStore credentialsToUse,
                    Installer installerToUse,
                    Clock clockToUse);

    /** This system's world: the service named by VLM_API (Velmora's own when unset), the real
        HTTP transport, the desktop's credential store, the system's install folders, the
        steady clock and the desktop's notification service. */
    static HubEnvironment system();

    /** This system's world around a given installer (other folders, other system services). */
    static HubEnvironment system (Installer installerToUse);

    /** The service's base address: VLM_API, or Velmora's own service when it is unset or empty. */
    static juce::String configuredServiceAddress();

    juce::String serviceAddress;
    Api::Transport transport;
    Session::CredentialStore credentials;
    Installer installer;
    Clock clock;
    DoneNotices::Send notifier; // none unless set: a world of stand-ins shows nothing on the desktop
};
