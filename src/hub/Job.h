#pragma once

#include "hub/PassingTime.h"

#include <juce_core/juce_core.h>

/** The state of a product's install or uninstall, as its card draws it. */
struct Job
{
    /** What, besides the product's next job, makes its outcome message go: a line stays
        only as long as what it says is true. */
    enum class OutcomeEnds
    {
        withNextTry, // an error that asks for something: it stays until the person tries again
        whenOnline, // the service could not be reached: it goes once the hub reaches it again
        atSignIn, // the session had expired: it goes at the next sign-in
        inPassing // it only informs (a cancel): it goes like an informing notice
    };

    /** The download's figures while it is the running step, for the transfer line. */
    struct Transfer
    {
        bool active = false; // the download runs: the progress is its share of the package's bytes
        juce::int64 received = 0; // bytes of the package in hand, kept ones of a cut download included
        juce::int64 total = 0; // the package's size, 0 while unknown
        double bytesPerSecond = 0.0; // smoothed over the last seconds, 0 until measured
        double secondsLeft = -1.0; // until the download ends, once the speed is steady; negative before

        bool operator== (const Transfer& other) const noexcept
        {
            return active == other.active && received == other.received && total == other.total && bytesPerSecond == other.bytesPerSecond
                   && secondsLeft == other.secondsLeft;
        }
        bool operator!= (const Transfer& other) const noexcept { return ! operator== (other); }
    };

    juce::String phase; // label of the current step while running
    double progress = 0.0; // share of the package in hand: 0.0 to 1.0, and 1.0 once downloaded
    bool running = false; // an install is queued or running
    juce::String message; // outcome of the last finished job: empty on success
    OutcomeEnds messageEnds = OutcomeEnds::withNextTry;
    PassingTime messagePasses {}; // for a message that goes in passing: when it goes
    Transfer transfer {};
    bool waiting = false; // held, to carry on by itself (a server's pause, a lost connection, a quit)
    juce::int64 retryAtMs = 0; // while waiting: when, on the hub's clock; 0 as soon as it can
    bool paused = false; // held by the person's pause until they resume it
};
