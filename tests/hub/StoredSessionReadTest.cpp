#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

/** The service is a stand-in on loopback (what is tested is the wait for the credential
    store, not the service's answers); the store is in memory, or held where a test says. */
class StoredSessionReadTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller = makeController();

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    std::unique_ptr<Controller> makeController() { return std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), credentials)); }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    void signIn()
    {
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    }
};

// What the window waits for before its first frame: the credential store's answer about a
// stored session, whatever it is, and never longer than it was given.

TEST_F (StoredSessionReadTest, TheStoreAnswerIsAwaitedAndAlreadyDecidesTheScreen)
{
    // Nothing stored: answered, and the form it is.
    controller->restoreSession();
    ASSERT_TRUE (controller->awaitStoredSession (30000));
    EXPECT_FALSE (controller->signedIn.load());
    ASSERT_TRUE (settle());

    // A stored session: signed in from the moment of the answer, before any message runs.
    signIn();
    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (controller->awaitStoredSession (30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), StandInService::email);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
}

TEST_F (StoredSessionReadTest, AStoreThatHasNotAnsweredIsWaitedForNoLongerThanAsked)
{
    signIn();

    // The store, held on its lane thread until the test lets it go.
    juce::WaitableEvent letLoadGo { true };
    // However the test ends, the held load goes, and the controller with it, before the event.
    const juce::ScopeGuard release { [&] {
        letLoadGo.signal();
        controller.reset();
    } };
    auto held = credentials.store();
    held.load = [&letLoadGo, kept = credentials] (const juce::String& account) {
        letLoadGo.wait (60000);
        return kept.load (account);
    };

    controller = makeController();
    controller->setCredentialStore (held);

    // Not asked yet: nothing to wait for but the time.
    EXPECT_FALSE (controller->awaitStoredSession (1));

    controller->restoreSession();
    EXPECT_FALSE (controller->awaitStoredSession (50));
    EXPECT_FALSE (controller->signedIn.load());

    // The late answer still opens the session.
    letLoadGo.signal();
    ASSERT_TRUE (controller->awaitStoredSession (30000));
    EXPECT_TRUE (controller->signedIn.load());
    ASSERT_TRUE (settle());
}
