#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** A start while the service cannot be reached, and the service coming back. The service is
    a stand-in on loopback behind a network the test switches off and on (in memory, in the
    transport), and the pauses between attempts run on a clock the test moves. */
class OfflineStartTest : public ::testing::Test
{
protected:
    static constexpr const char* demoEmail = StandInService::email;

    struct Network
    {
        std::atomic<bool> up { true };
        std::atomic<int> renewalsTried { 0 };
    };

    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    MemoryCredentialStore credentials;
    const std::shared_ptr<Network> network = std::make_shared<Network>();
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        for (const auto* id : { "quilon", "brenta" })
        {
            const auto item = juce::String (id) + ".vst3";
            const auto zip = ZipBuilder().file (item + "/Contents/x86_64-linux/" + id + ".so", "plug-in").writeTo (tmp.root.getChildFile (juce::String (id) + ".zip"));
            service.publish (id, id, "1.0.0", zip, item);
        }
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    void startService() { network->up = true; }
    void stopService() { network->up = false; }

    std::unique_ptr<Controller> makeController() const
    {
        Api::Transport throughNetwork = [net = network, http = Api::defaultHttp()] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token, const juce::String& tag) {
            if (url.endsWith ("/v1/auth/refresh"))
                ++net->renewalsTried;
            return net->up ? http (method, url, body, token, tag) : HttpResponse {};
        };
        return std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), credentials, clock.clock(), std::move (throughNetwork)));
    }

    bool settle() const
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    /** Signs in once with the service up, which leaves a stored session and a cached catalogue. */
    void leaveAStoredSession()
    {
        startService();
        controller = makeController();
        controller->signIn (demoEmail, StandInService::password);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
        ASSERT_FALSE (controller->getProducts().isEmpty());
        controller.reset();
        ASSERT_TRUE (credentials.load ("refresh").isNotEmpty());
    }

    /** Moves the clock to the planned resume, checking that nothing is tried a millisecond
        before it and that a renewal is tried at it; returns how far the clock moved, or -1. */
    juce::int64 pauseBeforeNextRenewal (juce::int64 limitMs)
    {
        const auto planned = controller->nextPlannedResume();
        const auto wait = planned - clock.time();
        if (planned == 0 || wait < 1 || wait > limitMs)
            return -1;

        const auto tried = network->renewalsTried.load();
        advance (wait - 1);
        if (network->renewalsTried.load() != tried)
            return -1;
        clock.advance (1);
        return waitUntil ([&] { return network->renewalsTried.load() != tried; }) && settle() ? wait : -1;
    }

    /** Moves the clock and lets the controller's timer see the new time. */
    void advance (juce::int64 ms)
    {
        clock.advance (ms);
        ASSERT_TRUE (broadcastsPass (*controller));
        ASSERT_TRUE (settle());
    }
};
} // namespace

TEST_F (OfflineStartTest, StartWithTheServiceDownShowsTheCacheOfflineAndResumesWhenItComesUp)
{
    leaveAStoredSession();
    const auto stored = credentials.load ("refresh");
    stopService();

    controller = makeController();
    const auto cached = controller->getProducts().size();
    controller->restoreSession();

    // The signed-in screen at once, from the cache, marked offline.
    ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && controller->offline.load(); }));
    ASSERT_TRUE (settle()); // the first attempt has failed
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_EQ (controller->accountEmail(), demoEmail);
    EXPECT_EQ (controller->getProducts().size(), cached);
    EXPECT_EQ (controller->notice(), "");

    // What needs the service ends with the no-connection message; what is on disk still works.
    const auto quilon = productWithId (*controller, "quilon");
    const auto placed = tmp.root.getChildFile ("system/vst3/Brenta.vst3");
    ASSERT_TRUE (placed.createDirectory());
    ASSERT_TRUE (recordInstalled (*controller, "brenta", "0.1", placed));
    controller->install (quilon);
    ASSERT_TRUE (waitUntil ([&] { return ! controller->job ("quilon").running; }, 30000));
    EXPECT_EQ (controller->job ("quilon").message, controller->messageFor ("network"));

    juce::File shown;
    controller->showFolder = [&shown] (const juce::File& folder) { shown = folder; };
    controller->revealInstalled (productWithId (*controller, "brenta"));
    EXPECT_EQ (shown, placed);

    controller->uninstall (productWithId (*controller, "brenta"));
    ASSERT_TRUE (waitUntil ([&] { return controller->installedVersion (productWithId (*controller, "brenta")).isEmpty(); }, 30000));
    EXPECT_FALSE (placed.exists());

    // Still waiting for the service, which has not been reached: the stored token stays.
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_EQ (credentials.load ("refresh"), stored);

    // The service comes up; an activation of the window tries at once, with no action of the person.
    startService();
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->offline.load(); }, 30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), "");
    ASSERT_TRUE (settle());
    EXPECT_NE (credentials.load ("refresh"), stored); // rotated by the resume, and kept
}

TEST_F (OfflineStartTest, ResumeIsTriedAgainByItselfAfterJitteredPausesWithinGrowingBounds)
{
    leaveAStoredSession();
    stopService();

    // Two starts, as two hubs would make them: each draws its own pauses.
    std::vector<std::vector<juce::int64>> runs;
    for (int run = 0; run < 2; ++run)
    {
        controller = makeController();
        controller->restoreSession();
        ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && controller->offline.load(); }));
        ASSERT_TRUE (settle()); // the first attempt has failed
        ASSERT_TRUE (controller->isResumingSession());

        // No activation: after the n-th failure the next attempt comes by itself within
        // 2 s x 2^n, at a moment drawn anew each time.
        auto& pauses = runs.emplace_back();
        for (int failures = 0; failures < 4; ++failures)
        {
            const juce::int64 bound = juce::int64 (2000) << failures;
            const auto pause = pauseBeforeNextRenewal (bound);
            ASSERT_GE (pause, 0) << "no attempt within " << bound << " ms";
            pauses.push_back (pause);
            EXPECT_TRUE (controller->isResumingSession());
        }
        controller.reset();
    }
    EXPECT_NE (runs[0], runs[1]);

    // The service comes back: the next attempt resumes the session.
    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && controller->offline.load(); }));
    ASSERT_TRUE (settle());
    startService();
    ASSERT_GE (pauseBeforeNextRenewal (2000), 0);
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->offline.load(); }, 30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_FALSE (controller->getProducts().isEmpty());
}

TEST_F (OfflineStartTest, RefusedStoredTokenLandsOnTheFormWithTheMessageAndTheEmailKept)
{
    startService();
    credentials.save ("refresh", "a token the service never issued");
    credentials.save ("email", demoEmail);

    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->signedIn.load(); }, 30000));
    ASSERT_TRUE (settle());

    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("Session expirée. Reconnecte-toi."));
    EXPECT_EQ (controller->lastAccountEmail(), demoEmail);
    EXPECT_EQ (credentials.load ("refresh"), "");
    EXPECT_EQ (credentials.load ("email"), demoEmail);
}
