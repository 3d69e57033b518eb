#pragma once

#include "service/Api.h"
#include "support/ControllerFixture.h"

/** Waits until the service at this address refuses the access token, as it does once the
    token's lifetime ran out: the service keeps its own time, so the test asks until it does. */
inline bool accessTokenRefused (const juce::String& baseAddress, const juce::String& accessToken, int timeoutMs = 30000)
{
    const auto http = Api::defaultHttp();
    return waitUntil ([&] { return http ("GET", baseAddress + "/v1/download/quilon/linux", {}, accessToken, {}).status == 401; }, timeoutMs);
}
