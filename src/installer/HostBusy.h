#pragma once

#include <juce_core/juce_core.h>

/** What an install learns when the package host sheds load (429 or 503): the install did not
    fail, it should be tried again later, not before the wait the host asked for. */
struct HostBusy
{
    bool busy = false;
    juce::int64 retryAfterMs = -1; // what its Retry-After asked for; -1 when it said nothing
};
