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

TEST_F (ServiceTest, RefusedStoredTokenIsForgottenQuietly)
{
    REQUIRE_SECRET_SERVICE();
    ASSERT_TRUE (Keychain::save ("refresh", "a token the service never issued"));
    ASSERT_TRUE (Keychain::save ("email", demoEmail));

    controller->restoreSession();
    ASSERT_TRUE (settle());

    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), "");
    EXPECT_EQ (Keychain::load ("refresh"), "");
    EXPECT_EQ (Keychain::load ("email"), demoEmail); // left alone
}

TEST_F (ServiceTest, SignOutForgetsTheSessionButKeepsTheCatalogue)
{
    REQUIRE_SECRET_SERVICE();
    signInAsDemo();
    const auto count = controller->getProducts().size();

    controller->setNotice ("something");
    controller->signOut();

    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "");
    EXPECT_EQ (controller->notice(), "");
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
    EXPECT_TRUE (controller->hasUnseenNews());

    controller->markNewsSeen();
    EXPECT_EQ (marker.loadFileAsString(), juce::String (controller->getNews().getReference (0).createdAt));
    EXPECT_FALSE (controller->hasUnseenNews());

    marker.replaceWithText ("  12abc"); // leading digits only: an old marker
    EXPECT_TRUE (controller->hasUnseenNews());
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

    controller.setNotice ({});
    ASSERT_TRUE (Keychain::save ("refresh", "stored"));
    controller.restoreSession();
    ASSERT_TRUE (waitUntil ([&] { return controller.activeTasks == 0; }));
    EXPECT_FALSE (controller.signedIn.load());
    EXPECT_EQ (controller.notice(), "");
    EXPECT_EQ (Keychain::load ("refresh"), "stored");
    Keychain::remove ("refresh");
}

TEST (SessionWithoutService, NoStoredTokenMeansNoRequestAtAll)
{
    const TempFolder tmp;
    const ScopedEnvironment api ("VLM_API", "http://127.0.0.1:9");
    Controller controller (Installer (sandboxPaths (tmp.root)));

    Keychain::remove ("refresh");
    controller.restoreSession();
    EXPECT_EQ (controller.activeTasks.load(), 0);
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
