#include "support/ServiceFixture.h"

/** The real local service; the credential store in memory, or held where the test says. */
class StoredSessionReadTest : public ServiceTest
{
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
    signInAsDemo();
    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (controller->awaitStoredSession (30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), demoEmail);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
}

TEST_F (StoredSessionReadTest, AStoreThatHasNotAnsweredIsWaitedForNoLongerThanAsked)
{
    signInAsDemo();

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
