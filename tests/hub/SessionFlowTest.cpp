#include "core/Json.h"
#include "support/ServiceFixture.h"

#include <thread>

/** The session against the real local service, the credentials kept in memory. */
class SessionFlowTest : public ServiceTest
{
};

TEST_F (SessionFlowTest, SignInNormalisesTheAddressRemembersTheSessionAndLoadsTheCatalogue)
{
    controller->signIn ("  DEMO@Velmora.Example ", demoPassword);
    ASSERT_TRUE (settle());

    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), "");
    EXPECT_EQ (controller->accountEmail(), "demo@velmora.example");
    EXPECT_EQ (credentials.load ("email"), "demo@velmora.example");
    EXPECT_TRUE (credentials.load ("refresh").isNotEmpty());

    EXPECT_GE (controller->getProducts().size(), 7);
    EXPECT_FALSE (controller->getNews().isEmpty());
    EXPECT_FALSE (controller->offline.load());

    // The cache holds the reply and the next start reads it back.
    EXPECT_TRUE (vlm::supportFolder().getChildFile ("catalog.cache.json").existsAsFile());
    const auto count = controller->getProducts().size();
    controller = makeController();
    EXPECT_EQ (controller->getProducts().size(), count);
}

TEST_F (SessionFlowTest, RefusedRequestsEndWithTheServicesMessage)
{
    controller->signIn (demoEmail, "not the password");
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), u8 ("E-mail ou mot de passe incorrect."));
    EXPECT_FALSE (controller->signedIn.load());

    controller->createAccount ("new@velmora.example", "short", false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), u8 ("Données invalides. Vérifie l'e-mail (et 10 caractères minimum pour le mot de passe)."));
    EXPECT_FALSE (controller->accountCreated.load());
}

TEST_F (SessionFlowTest, NewAccountMustBeConfirmedBeforeSigningIn)
{
    controller->createAccount (" New.User@Velmora.Example", "a long enough password", true);
    ASSERT_TRUE (settle());

    EXPECT_EQ (controller->notice(), u8 ("Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi."));
    EXPECT_TRUE (controller->accountCreated.load());
    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_NE (service.waitForStderr ("new.user@velmora.example"), "");

    controller->signIn ("new.user@velmora.example", "a long enough password");
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), u8 ("Confirme d'abord ton e-mail (lien reçu à l'inscription)."));
    EXPECT_FALSE (controller->signedIn.load());
}

TEST_F (SessionFlowTest, ForgottenPasswordAlwaysGetsTheSameAnswer)
{
    for (auto address : { demoEmail, "nobody@velmora.example" })
    {
        controller->setNotice ("before");
        controller->forgotPassword (address);
        ASSERT_TRUE (settle());
        EXPECT_EQ (controller->notice(), u8 ("Si cette adresse existe, un lien de réinitialisation vient d'être envoyé.")) << address;
    }
    EXPECT_NE (service.waitForStderr (demoEmail), "");
}

TEST_F (SessionFlowTest, ResumesAStoredSessionAtStartAndSavesTheRotatedToken)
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

TEST_F (SessionFlowTest, SignOutForgetsTheSessionButKeepsTheCatalogue)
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

TEST_F (SessionFlowTest, NewsMarkerRemembersTheNewestItemSeen)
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

TEST_F (SessionFlowTest, StoreWorkStaysOffTheMessageThreadAndASignInAfterASignOutKeepsItsEntries)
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

TEST_F (SessionFlowTest, SignOutJustBeforeQuittingStillForgetsTheStoredSession)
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
