#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

/** An install that meets a service or a package host shedding load (503, with or without
    Retry-After) waits and tries again by itself, never showing an error. The service is a
    stand-in on loopback, which can shed load on demand (the real one's outage is tested in
    RenewalOutageTest); the pauses run on a clock the test moves. */
class ServerPauseTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        const auto zip = ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/quilon.so", "plug-in").writeTo (tmp.root.getChildFile ("quilon.zip"));
        service.publish ("quilon", "Quilon", "1.3.0", zip, "Quilon.vst3");
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock()));
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (waitUntil ([this] { return controller->activeTasks.load() == 0 && controller->signedIn.load(); }));
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    Job quilonJob() const { return controller->job ("quilon"); }
    bool installed() const { return controller->installedVersion (productWithId (*controller, "quilon")) == "1.3.0"; }

    int requestsTo (const std::string& prefix) const
    {
        int count = 0;
        for (const auto& target : service.requestTargets())
            count += target.rfind (prefix, 0) == 0 ? 1 : 0;
        return count;
    }

    /** Waits until the install waits for the server, and returns its pause from now. */
    juce::int64 pauseOfWaitingInstall()
    {
        if (! waitUntil ([this] { return quilonJob().waiting && controller->activeTasks.load() == 0; }))
            return -1;
        const auto job = quilonJob();
        EXPECT_TRUE (job.running);
        EXPECT_EQ (job.phase, juce::String ("En attente"));
        EXPECT_EQ (job.message, juce::String());
        return job.retryAtMs - clock.time();
    }

    /** Moves the clock to a millisecond before the planned try: nothing is asked; then to it. */
    void waitOutThePause (const std::string& prefix)
    {
        const auto asked = requestsTo (prefix);
        clock.advance (quilonJob().retryAtMs - clock.time() - 1);
        ASSERT_TRUE (broadcastsPass (*controller));
        ASSERT_TRUE (waitUntil ([this] { return controller->activeTasks.load() == 0; }));
        EXPECT_EQ (requestsTo (prefix), asked) << "tried before its pause ended";
        clock.advance (1);
        ASSERT_TRUE (waitUntil ([&] { return requestsTo (prefix) > asked; }));
    }
};

TEST_F (ServerPauseTest, TheServiceOrThePackageHostSheddingLoadMakesTheInstallWaitItsRetryAfterThenCarryOn)
{
    struct Case
    {
        const char* prefix;
        const char* retryAfter;
        juce::int64 atLeastMs, atMostMs; // the first pause: Retry-After plus up to 2 s of jitter
    };
    const Case cases[] = {
        { "/v1/download/", "5", 5000, 7000 },
        { "/packages/", "3", 3000, 5000 },
        { "/packages/", "", 1, 2000 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.prefix) + " Retry-After: " + c.retryAfter);
        controller->uninstall (productWithId (*controller, "quilon"));
        ASSERT_TRUE (waitUntil ([this] { return ! quilonJob().running && ! installed(); }));

        // Two refusals: the second pause grows, the third try goes through.
        service.shedLoad (c.prefix, 2, c.retryAfter);
        controller->install (productWithId (*controller, "quilon"));

        const auto first = pauseOfWaitingInstall();
        EXPECT_GE (first, c.atLeastMs);
        EXPECT_LE (first, c.atMostMs);
        waitOutThePause (c.prefix);

        const auto second = pauseOfWaitingInstall();
        EXPECT_GE (second, c.atLeastMs);
        EXPECT_LE (second, c.atMostMs + 2000);
        waitOutThePause (c.prefix);

        ASSERT_TRUE (waitUntil ([this] { return ! quilonJob().running; }, 30000));
        EXPECT_EQ (quilonJob().message, juce::String());
        EXPECT_TRUE (installed());
    }
}

TEST_F (ServerPauseTest, TheWindowsActivationTriesAWaitingInstallAtOnceAndACancelEndsIt)
{
    // Long pauses asked: the person's look does not wait for them, and tries once.
    service.shedLoad ("/packages/", 2, "600");
    controller->install (productWithId (*controller, "quilon"));
    ASSERT_GE (pauseOfWaitingInstall(), 600000);

    const auto asked = requestsTo ("/packages/");
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([&] { return requestsTo ("/packages/") == asked + 1; }));
    ASSERT_GE (pauseOfWaitingInstall(), 600000); // refused again: waiting again, not looping
    EXPECT_EQ (requestsTo ("/packages/"), asked + 1);

    // A cancel ends the wait at once, and nothing is installed.
    controller->cancel (productWithId (*controller, "quilon"));
    ASSERT_TRUE (waitUntil ([this] { return ! quilonJob().running; }));
    EXPECT_EQ (quilonJob().message, juce::String::fromUTF8 ("Annulé."));
    EXPECT_FALSE (installed());

    // The next try starts from the first pause again.
    service.shedLoad ("/packages/", 1, "");
    controller->install (productWithId (*controller, "quilon"));
    EXPECT_LE (pauseOfWaitingInstall(), 2000);
}
