#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <atomic>

/** A product's outcome line stays only as long as what it says is true. The service is a
    stand-in on loopback (its answers are not what is tested), reached through a transport
    the test can cut off or have refuse the session; the lines' time is a clock the test moves. */
class JobOutcomeTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::atomic<bool> unreachable { false }, sessionRefused { false };
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        const auto zip = ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/quilon.so", "plug-in").writeTo (tmp.root.getChildFile ("quilon.zip"));
        service.publish ("quilon", "Quilon", "1.3.0", zip, "Quilon.vst3");

        Api::Transport transport = [this, real = Api::defaultHttp()] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token, const juce::String& tag) {
            if (unreachable)
                return HttpResponse();
            if (sessionRefused && (url.contains ("/v1/download/") || url.contains ("/v1/auth/refresh")))
                return HttpResponse (401, "{\"error\":{\"code\":\"unauthorized\"}}");
            return real (method, url, body, token, tag);
        };

        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock(), transport));
        signIn();
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    void signIn()
    {
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0 && ! controller->job ("quilon").running; }, 30000);
    }

    /** Installs the product and returns the outcome line it ended with. */
    juce::String install()
    {
        controller->install (productWithId (*controller, "quilon"));
        EXPECT_TRUE (settle());
        return message();
    }

    /** Installs the product and stops its download, held by the service, on the person's behalf. */
    juce::String installAndCancel()
    {
        service.holdPackages();
        const auto quilon = productWithId (*controller, "quilon");
        controller->install (quilon);
        EXPECT_TRUE (waitUntil ([this] { return controller->job ("quilon").phase == juce::String::fromUTF8 ("Téléchargement"); }));
        controller->cancel (quilon);
        service.releasePackages();
        EXPECT_TRUE (settle());
        return message();
    }

    juce::String message() const { return controller->job ("quilon").message; }

    /** Lets the controller's timer look at the state at the clock's present time. */
    bool timerHasLooked() { return broadcastsPass (*controller); }

    /** Time passes and the person acts: neither is a cause of its own going. */
    void timePassesAndThePersonActs()
    {
        clock.advance (10 * HubReport::defaultPassingLifetimeMs);
        ASSERT_TRUE (timerHasLooked());
        ASSERT_TRUE (settle()); // the refresh that time brought
        controller->personActed();
        ASSERT_TRUE (timerHasLooked());
    }

    static juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
};

TEST_F (JobOutcomeTest, NoConnectionLeavesOnceTheHubIsOnlineAgain)
{
    const auto noConnection = u8 ("Pas de connexion au serveur. Réessaie dans un instant.");

    unreachable = true;
    ASSERT_EQ (install(), noConnection);

    // The hub knows itself offline, and asks again every minute: still offline, the line stays.
    EXPECT_TRUE (controller->offline.load());
    timePassesAndThePersonActs();
    EXPECT_EQ (message(), noConnection);

    // The next look at the service finds it: the line goes with the offline mark.
    unreachable = false;
    clock.advance (60000);
    EXPECT_TRUE (waitUntil ([this] { return message().isEmpty(); }));
    EXPECT_FALSE (controller->offline.load());
}

TEST_F (JobOutcomeTest, SessionExpiredLeavesAtTheNextSignIn)
{
    const auto expired = u8 ("Session expirée. Reconnecte-toi.");

    sessionRefused = true;
    ASSERT_EQ (install(), expired);
    EXPECT_FALSE (controller->signedIn.load());

    timePassesAndThePersonActs();
    EXPECT_EQ (message(), expired);

    sessionRefused = false;
    signIn();
    EXPECT_TRUE (waitUntil ([this] { return message().isEmpty(); }));
}

TEST_F (JobOutcomeTest, CancelledLeavesAfterTenSecondsOrAtThePersonsNextAction)
{
    const auto cancelled = u8 ("Annulé.");

    ASSERT_EQ (installAndCancel(), cancelled);
    clock.advance (HubReport::defaultPassingLifetimeMs - 1);
    ASSERT_TRUE (timerHasLooked());
    EXPECT_EQ (message(), cancelled);
    clock.advance (1);
    EXPECT_TRUE (waitUntil ([this] { return message().isEmpty(); }));

    // The next click or key ends it at once, as it ends an informing notice.
    ASSERT_EQ (installAndCancel(), cancelled);
    controller->personActed();
    EXPECT_EQ (message(), "");

    // Nothing was installed, and a new install starts afresh.
    EXPECT_EQ (controller->installedVersion (productWithId (*controller, "quilon")), "");
    EXPECT_EQ (install(), "");
    EXPECT_EQ (controller->installedVersion (productWithId (*controller, "quilon")), "1.3.0");
}

TEST_F (JobOutcomeTest, AnErrorThatAsksForSomethingStaysUntilTheNextTry)
{
    // The service no longer serves the package: nothing but a new try changes that.
    service.setDownload ("quilon", "{\"url\":\"" + service.base() + "/packages/gone.zip\",\"sha256\":\"" + std::string (64, 'a') + "\"}");
    const auto failed = install();
    ASSERT_TRUE (failed.isNotEmpty());

    timePassesAndThePersonActs();
    EXPECT_EQ (message(), failed);

    // Neither a sign-in nor the hub coming back online is its cause.
    signIn();
    unreachable = true;
    clock.advance (Controller::RefreshIntervals().periodMs);
    ASSERT_TRUE (timerHasLooked());
    ASSERT_TRUE (settle());
    ASSERT_TRUE (waitUntil ([this] { return controller->offline.load(); }));
    unreachable = false;
    clock.advance (60000);
    ASSERT_TRUE (waitUntil ([this] { return ! controller->offline.load(); }));
    ASSERT_TRUE (timerHasLooked());
    EXPECT_EQ (message(), failed);

    // The next try takes it away at once.
    controller->install (productWithId (*controller, "quilon"));
    EXPECT_EQ (message(), "");
    ASSERT_TRUE (settle());
}
