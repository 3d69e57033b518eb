#pragma once

#include "support/LoopbackServer.h"

#include <juce_core/juce_core.h>

/** A stand-in for the service that holds every request for download information until
    release(), then fails it (500): the installs asked for meanwhile stay at their first step for
    as long as a test needs. The controller is given base() as its service address. */
class HoldingService
{
public:
    HoldingService()
    {
        loopback.server.Get (R"(/v1/download/.*)", [this] (const httplib::Request&, httplib::Response& res) {
            released.wait (30000);
            res.status = 500; // a failure, not the 503 of a service asking for a pause
        });
        loopback.start();
    }

    /** Lets every held request go, so the server's threads end before it stops. */
    ~HoldingService() { release(); }

    /** Answers every held request, and every later one at once. */
    void release() { released.signal(); }

    std::string base() const { return loopback.base(); }

private:
    juce::WaitableEvent released { true }; // manual reset: one signal answers every request
    LoopbackServer loopback;
};
