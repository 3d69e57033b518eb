#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

#include <thread>

/** What the session keeps between runs and forgets at a sign-out. The service is a stand-in
    on loopback (the real one's sign-in is tested in SessionFlowTest); the credential store is
    in memory, watched where a test says. */
class SessionStoreTest : public ::testing::Test
{
protected:
    static constexpr const char* demoEmail = StandInService::email;
    static constexpr const char* demoPassword = StandInService::password;

    TempFolder tmp;
    StandInService service;
    MemoryCredentialStore credentials;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        service.setProducts (R"([{"id":"quilon","name":"Quilon","version":"1.0"},{"id":"fenwy","name":"Fenwy","version":"1.0"}])");
        service.setNews (R"([{"id":"n2","title":"Two","created_at":1700000200},{"id":"n1","title":"One","created_at":1700000100}])");
        controller = makeController();
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    std::unique_ptr<Controller> makeController() { return std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), credentials)); }

    bool settle (int timeoutMs = 20000)
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, timeoutMs);
    }

    void signInAsDemo()
    {
        controller->signIn (demoEmail, demoPassword);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    }
};

TEST_F (SessionStoreTest, ResumesAStoredSessionAtStartAndSavesTheRotatedToken)
{
    signInAsDemo();
    const auto firstToken = credentials.load ("refresh");

    controller = makeController();
    EXPECT_FALSE (controller->signedIn.load());
    controller->restoreSession();
    ASSERT_TRUE (settle());

    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), demoEmail);
    EXPECT_EQ (controller->notice(), "");
    const auto rotated = credentials.load ("refresh");
    EXPECT_TRUE (rotated.isNotEmpty());
    EXPECT_NE (rotated, firstToken);
}

TEST_F (SessionStoreTest, SignOutForgetsTheSessionButKeepsTheCatalogue)
{
    signInAsDemo();
    const auto count = controller->getProducts().size();

    controller->setNotice ("something");
    controller->signOut();

    // At once for the interface; the stored entries go on the pool.
    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "");
    EXPECT_EQ (controller->notice(), "");
    ASSERT_TRUE (settle());
    EXPECT_EQ (credentials.load ("refresh"), "");
    EXPECT_EQ (credentials.load ("email"), "");
    EXPECT_EQ (controller->getProducts().size(), count);
}

TEST_F (SessionStoreTest, NewsMarkerRemembersTheNewestItemSeen)
{
    signInAsDemo();
    const auto marker = vlm::supportFolder().getChildFile ("news.seen");

    ASSERT_FALSE (controller->getNews().isEmpty());
    EXPECT_FALSE (marker.exists());
    EXPECT_TRUE (waitUntil ([this] { return controller->hasUnseenNews(); }));

    // Seen at once in memory, on disk soon after (the pool writes it).
    controller->markNewsSeen();
    EXPECT_FALSE (controller->hasUnseenNews());
    const auto newest = juce::String (controller->getNews().getReference (0).createdAt);
    EXPECT_TRUE (waitUntil ([&] { return marker.loadFileAsString() == newest; }));

    // Another window's older marker, written on disk, is read within the controller's check.
    marker.replaceWithText ("  12abc"); // leading digits only: an old marker
    EXPECT_TRUE (waitUntil ([this] { return controller->hasUnseenNews(); }));
}

//==============================================================================
namespace
{
/** A credential store in memory, with a record of the calls made on the message thread and a
    way to hold the next removal on its pool thread until the test lets it go. */
struct WatchedStore
{
    MemoryCredentialStore& kept;

    std::atomic<int> callsOnMessageThread { 0 };
    std::atomic<bool> holdNextRemoval { false };
    std::atomic<bool> removalHeld { false };
    juce::WaitableEvent letRemovalGo { true }; // manual reset: a signal stays until every waiter saw it

    Controller::CredentialStore store()
    {
        Controller::CredentialStore s;
        s.save = [this] (const juce::String& account, const juce::String& value) {
            note();
            kept.save (account, value);
            return true;
        };
        s.load = [this] (const juce::String& account) {
            note();
            return kept.load (account);
        };
        s.remove = [this] (const juce::String& account) {
            if (! note() && holdNextRemoval.exchange (false))
            {
                removalHeld = true;
                letRemovalGo.wait (60000);
            }
            kept.store().remove (account);
        };
        return s;
    }

    /** True when called on the message thread, which is then counted. */
    bool note()
    {
        const bool onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        if (onMessageThread)
            ++callsOnMessageThread;
        return onMessageThread;
    }
};
} // namespace

TEST_F (SessionStoreTest, StoreWorkStaysOffTheMessageThreadAndASignInAfterASignOutKeepsItsEntries)
{
    WatchedStore watched { credentials };
    controller->setCredentialStore (watched.store());
    signInAsDemo();

    // The removal is held on its pool thread: the sign-out has taken effect all the same.
    watched.holdNextRemoval = true;
    controller->signOut();
    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "");
    ASSERT_TRUE (waitUntil ([&] { return watched.removalHeld.load(); }, 30000));

    // Signed in again before the late removal is done: its entries must outlive it.
    controller->signIn (demoEmail, demoPassword);
    ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load(); }, 30000)) << controller->notice();
    watched.letRemovalGo.signal();
    ASSERT_TRUE (settle());

    EXPECT_TRUE (credentials.load ("refresh").isNotEmpty());
    EXPECT_EQ (credentials.load ("email"), demoEmail);

    // The next start reads the store on the pool too, and resumes.
    controller = makeController();
    controller->setCredentialStore (watched.store());
    controller->restoreSession();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), demoEmail);

    EXPECT_EQ (watched.callsOnMessageThread.load(), 0);
}

TEST_F (SessionStoreTest, SignOutJustBeforeQuittingStillForgetsTheStoredSession)
{
    signInAsDemo();
    ASSERT_TRUE (credentials.load ("refresh").isNotEmpty());

    // Every pool thread busy until the controller closes: the removal never gets one.
    for (int i = 0; i < 3; ++i)
        controller->run ([] {
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            while (! job->shouldExit())
                std::this_thread::yield();
        });

    controller->signOut();
    controller.reset();

    EXPECT_EQ (credentials.load ("refresh"), "");
    EXPECT_EQ (credentials.load ("email"), "");
}
