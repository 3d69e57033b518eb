#include "core/Json.h"
#include "support/LoopbackServer.h"
#include "support/ServiceFixture.h"

TEST_F (ServiceTest, SignInNormalisesTheAddressRemembersTheSessionAndLoadsTheCatalogue)
{
    REQUIRE_SECRET_SERVICE();

    controller->signIn ("  DEMO@Velmora.Example ", demoPassword);
    ASSERT_TRUE (settle());

    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), "");
    EXPECT_EQ (controller->accountEmail(), "demo@velmora.example");
    EXPECT_EQ (Keychain::load ("email"), "demo@velmora.example");
    EXPECT_TRUE (Keychain::load ("refresh").isNotEmpty());

    EXPECT_GE (controller->getProducts().size(), 7);
    EXPECT_FALSE (controller->getNews().isEmpty());
    EXPECT_FALSE (controller->offline.load());

    // The cache holds the reply and the next start reads it back.
    EXPECT_TRUE (vlm::supportFolder().getChildFile ("catalog.cache.json").existsAsFile());
    const auto count = controller->getProducts().size();
    controller = makeController();
    EXPECT_EQ (controller->getProducts().size(), count);
}

TEST_F (ServiceTest, RefusedRequestsEndWithTheServicesMessage)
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

TEST_F (ServiceTest, NewAccountMustBeConfirmedBeforeSigningIn)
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

TEST_F (ServiceTest, ForgottenPasswordAlwaysGetsTheSameAnswer)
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

TEST_F (ServiceTest, ResumesAStoredSessionAtStartAndSavesTheRotatedToken)
{
    REQUIRE_SECRET_SERVICE();
    signInAsDemo();
    const auto firstToken = Keychain::load ("refresh");

    controller = makeController();
    EXPECT_FALSE (controller->signedIn.load());
    controller->restoreSession();
    ASSERT_TRUE (settle());

    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), demoEmail);
    EXPECT_EQ (controller->notice(), "");
    const auto rotated = Keychain::load ("refresh");
    EXPECT_TRUE (rotated.isNotEmpty());
    EXPECT_NE (rotated, firstToken);
}

TEST_F (ServiceTest, SignOutForgetsTheSessionButKeepsTheCatalogue)
{
    REQUIRE_SECRET_SERVICE();
    signInAsDemo();
    const auto count = controller->getProducts().size();

    controller->setNotice ("something");
    controller->signOut();

    // At once for the interface; the stored entries go on the pool.
    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "");
    EXPECT_EQ (controller->notice(), "");
    ASSERT_TRUE (settle());
    EXPECT_EQ (Keychain::load ("refresh"), "");
    EXPECT_EQ (Keychain::load ("email"), "");
    EXPECT_EQ (controller->getProducts().size(), count);
}

TEST_F (ServiceTest, NewsMarkerRemembersTheNewestItemSeen)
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
TEST (SessionWithoutService, NoAnswerMeansNoConnectionAndAStoredTokenIsKept)
{
    const TempFolder tmp;
    const ScopedEnvironment api ("VLM_API", "http://127.0.0.1:9");
    Controller controller (Installer (sandboxPaths (tmp.root)));

    controller.signIn ("demo@velmora.example", "whatever it is");
    ASSERT_TRUE (waitUntil ([&] { return controller.activeTasks == 0; }));
    EXPECT_EQ (controller.notice(), juce::String::fromUTF8 ("Pas de connexion au serveur. Réessaie dans un instant."));

    if (! secretServiceReachable())
        return;

    // A stored session opens on the cache, offline, and keeps its token for the next attempt.
    controller.setNotice ({});
    ASSERT_TRUE (Keychain::save ("refresh", "stored"));
    controller.restoreSession();
    ASSERT_TRUE (waitUntil ([&] { return controller.signedIn.load() && controller.activeTasks == 0; }));
    EXPECT_TRUE (controller.offline.load());
    EXPECT_TRUE (controller.isResumingSession());
    EXPECT_EQ (controller.notice(), "");
    EXPECT_EQ (Keychain::load ("refresh"), "stored");
    Keychain::remove ("refresh");
}

TEST (SessionWithoutService, NoStoredTokenMeansNoRequestAtAll)
{
    LoopbackServer loopback;
    std::atomic<int> requests { 0 };
    loopback.server.set_pre_routing_handler ([&] (const httplib::Request&, httplib::Response&) {
        ++requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    loopback.start();

    const TempFolder tmp;
    const ScopedEnvironment api ("VLM_API", loopback.base().c_str());
    Controller controller (Installer (sandboxPaths (tmp.root)));

    Keychain::remove ("refresh");
    controller.restoreSession();
    ASSERT_TRUE (waitUntil ([&] { return controller.activeTasks == 0; }));
    EXPECT_EQ (requests.load(), 0);
    EXPECT_FALSE (controller.signedIn.load());
    EXPECT_EQ (controller.notice(), "");
}

TEST (ErrorMessages, UnknownCodesAreShownInsideTheGeneralMessage)
{
    // The table is built at the first call, in the language of the run: French here.
    EXPECT_EQ (Controller::messageFor ("rate_limited"), juce::String::fromUTF8 ("Trop de tentatives. Patiente quelques minutes."));
    EXPECT_EQ (Controller::messageFor ("teapot"), juce::String::fromUTF8 ("Une erreur est survenue (teapot)."));
    EXPECT_EQ (Controller::messageFor (""), juce::String::fromUTF8 ("Une erreur est survenue ()."));
    EXPECT_EQ (Controller::messageFor ("Rate_Limited"), juce::String::fromUTF8 ("Une erreur est survenue (Rate_Limited)."));

    {
        const ScopedEnvironment lang ("VLM_LANG", "en");
        vlm::installTranslations();
        EXPECT_EQ (Controller::messageFor ("teapot"), "An error occurred (teapot).");
    }
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (ErrorMessagesDeathTest, TableIsBuiltOnceEvenWhenThreadsRaceForTheFirstCall)
{
    // A process of its own, where no call has built the table yet.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            std::vector<std::thread> threads;
            std::vector<juce::String> seen (8);
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back ([&, i] { seen[i] = Controller::messageFor ("unauthorized"); });
            for (auto& t : threads)
                t.join();

            const auto expected = juce::String::fromUTF8 ("Session expirée. Reconnecte-toi.");
            std::exit (std::all_of (seen.begin(), seen.end(), [&] (const juce::String& s) { return s == expected; })
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}

//==============================================================================
namespace
{
/** The real credential store, with a record of the calls made on the message thread and a
    way to hold the next removal on its pool thread until the test lets it go. */
struct WatchedStore
{
    std::atomic<int> callsOnMessageThread { 0 };
    std::atomic<bool> holdNextRemoval { false };
    std::atomic<bool> removalHeld { false };
    juce::WaitableEvent letRemovalGo { true }; // manual reset: a signal stays until every waiter saw it

    Controller::CredentialStore store()
    {
        Controller::CredentialStore s;
        s.save = [this] (const juce::String& account, const juce::String& value) {
            note();
            return Keychain::save (account, value);
        };
        s.load = [this] (const juce::String& account) {
            note();
            return Keychain::load (account);
        };
        s.remove = [this] (const juce::String& account) {
            if (! note() && holdNextRemoval.exchange (false))
            {
                removalHeld = true;
                letRemovalGo.wait (60000);
            }
            Keychain::remove (account);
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

TEST_F (ServiceTest, StoreWorkStaysOffTheMessageThreadAndASignInAfterASignOutKeepsItsEntries)
{
    REQUIRE_SECRET_SERVICE();
    WatchedStore watched;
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

    EXPECT_TRUE (Keychain::load ("refresh").isNotEmpty());
    EXPECT_EQ (Keychain::load ("email"), demoEmail);

    // The next start reads the store on the pool too, and resumes.
    controller = makeController();
    controller->setCredentialStore (watched.store());
    controller->restoreSession();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), demoEmail);

    EXPECT_EQ (watched.callsOnMessageThread.load(), 0);
}

TEST_F (ServiceTest, SignOutJustBeforeQuittingStillForgetsTheStoredSession)
{
    REQUIRE_SECRET_SERVICE();
    signInAsDemo();
    ASSERT_TRUE (Keychain::load ("refresh").isNotEmpty());

    // Every pool thread busy until the controller closes: the removal never gets one.
    for (int i = 0; i < 3; ++i)
        controller->run ([] {
            auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob();
            while (! job->shouldExit())
                juce::Thread::sleep (5);
        });

    controller->signOut();
    controller.reset();

    EXPECT_EQ (Keychain::load ("refresh"), "");
    EXPECT_EQ (Keychain::load ("email"), "");
}

//==============================================================================
/** The real service with access tokens that expire within seconds. */
class SessionRenewal : public ::testing::Test
{
protected:
    TempFolder tmp;
    vlm::LocalServiceProcess service { { "--access-ttl", "3" } };
    const ScopedEnvironment apiAddress { "VLM_API", service.baseUrl().c_str() };
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        forgetStoredSession();
        controller = makeController();
    }

    void TearDown() override
    {
        controller.reset();
        forgetStoredSession();
        vlm::supportFolder().deleteRecursively();
    }

    static void forgetStoredSession()
    {
        Keychain::remove ("refresh");
        Keychain::remove ("email");
    }

    std::unique_ptr<Controller> makeController() { return std::make_unique<Controller> (Installer (sandboxPaths (tmp.root))); }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    /** Waits until every access token issued so far has expired: a fresh one issued now is
        refused by the service. */
    bool accessTokensIssuedSoFarExpired()
    {
        const auto http = Api::defaultHttp();
        const auto base = juce::String (service.baseUrl());
        const auto login = Api::parse (http ("POST", base + "/v1/auth/login", R"({"email":"demo@velmora.example","password":"velmora-demo"})", {}, {}));
        const auto probe = login.json["access_token"].toString();

        return probe.isNotEmpty()
               && waitUntil ([&] { return http ("GET", base + "/v1/download/quilon/linux", {}, probe, {}).status == 401; }, 30000);
    }
};

TEST_F (SessionRenewal, TokenRenewedDuringTheSessionIsStoredAndTheNextStartResumesWithIt)
{
    REQUIRE_SECRET_SERVICE();

    controller->signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    const auto atSignIn = Keychain::load ("refresh");
    ASSERT_TRUE (atSignIn.isNotEmpty());

    // The download request meets an expired access token and renews on its pool thread.
    ASSERT_TRUE (accessTokensIssuedSoFarExpired());
    const auto quilon = productWithId (*controller, "quilon");
    ASSERT_EQ (quilon.id, "quilon");

    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, "");
    EXPECT_EQ (controller->installState (quilon), InstallState::installed);

    const auto stored = Keychain::load ("refresh");
    EXPECT_TRUE (stored.isNotEmpty());
    EXPECT_NE (stored, atSignIn); // the service has taken that one back

    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "demo@velmora.example");
}

TEST_F (SessionRenewal, RenewalRefusedMidSessionEndsOnTheFormAndForgetsTheToken)
{
    REQUIRE_SECRET_SERVICE();

    controller->signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    const auto products = controller->getProducts().size();

    // Another computer takes the refresh token (as a password change would end it): the
    // service answers it once, so the hub's own renewal is refused.
    const auto http = Api::defaultHttp();
    const auto taken = Api::parse (http ("POST", juce::String (service.baseUrl()) + "/v1/auth/refresh", Api::toJsonLine (vlm::jsonObject ({ { "refresh_token", Keychain::load ("refresh") } })), {}, {}));
    ASSERT_TRUE (taken.ok());
    ASSERT_TRUE (accessTokensIssuedSoFarExpired());

    controller->install (productWithId (*controller, "quilon"));
    ASSERT_TRUE (settle());

    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("Session expirée. Reconnecte-toi."));
    EXPECT_EQ (controller->lastAccountEmail(), "demo@velmora.example");
    EXPECT_EQ (Keychain::load ("refresh"), "");
    EXPECT_EQ (controller->getProducts().size(), products); // the cache stays
    EXPECT_FALSE (controller->offline.load());
}
