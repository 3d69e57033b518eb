#pragma once

#include "service/Keychain.h"

#include <gtest/gtest.h>

/** True when a secret service answers. scripts/test always provides one (a private D-Bus
    session with its own keyring daemon) and says so through VLM_REQUIRE_SECRET_SERVICE, so a
    missing store fails there instead of skipping quietly. */
inline bool secretServiceReachable()
{
    static const bool reachable = [] {
        const bool ok = Keychain::save ("probe", "probe");
        Keychain::remove ("probe");
        return ok;
    }();
    return reachable;
}

#define REQUIRE_SECRET_SERVICE()                                         \
    if (! secretServiceReachable())                                      \
    {                                                                    \
        if (::getenv ("VLM_REQUIRE_SECRET_SERVICE") != nullptr)          \
            FAIL() << "no secret service answers";                       \
        GTEST_SKIP() << "no secret service here; scripts/test runs one"; \
    }
