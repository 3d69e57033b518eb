#pragma once

#include <juce_core/juce_core.h>

/** Why an install's download stopped without failing: the package host shed load (429 or
    503), or the connection was lost on the way. Either way the bytes received stay, and the
    install should be tried again later, not before the wait the host asked for. */
struct DownloadHold
{
    enum class Reason
    {
        none,
        hostBusy,
        connectionLost
    };

    Reason reason = Reason::none;
    juce::int64 retryAfterMs = -1; // what the host's Retry-After asked for; -1 when it said nothing
};
