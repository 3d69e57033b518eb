#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/ScopedLanguage.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

/** Notices that only inform pass; those that ask the person for something stay. The service
    is a stand-in on loopback (its answers are not what is tested), and the notices' time is a
    clock the test moves. */
class NoticeTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::unique_ptr<Controller> controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock()));

    void TearDown() override { controller.reset(); }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    /** Lets the controller's timer look at the notice at the clock's present time. */
    bool timerHasLooked() { return broadcastsPass (*controller); }

    static juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }
};

TEST_F (NoticeTest, InformingNoticesLeaveAfterTheirLifetimeOrAtTheNextAction)
{
    const auto created = u8 ("Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi.");
    const auto linkSent = u8 ("Si cette adresse existe, un lien de réinitialisation vient d'être envoyé.");

    controller->createAccount ("passing@velmora.example", "a long enough password", false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), created);

    // A moment short of its lifetime it is still there; at its lifetime it goes.
    clock.advance (HubReport::defaultPassingLifetimeMs - 1);
    ASSERT_TRUE (timerHasLooked());
    EXPECT_EQ (controller->notice(), created);
    clock.advance (1);
    EXPECT_TRUE (waitUntil ([this] { return controller->notice().isEmpty(); }));

    // A shorter lifetime counts from the next notice on.
    controller->setPassingNoticeLifetime (300);
    controller->forgotPassword (StandInService::email);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), linkSent);
    clock.advance (299);
    ASSERT_TRUE (timerHasLooked());
    EXPECT_EQ (controller->notice(), linkSent);
    clock.advance (1);
    EXPECT_TRUE (waitUntil ([this] { return controller->notice().isEmpty(); }));

    // The person's next action ends it at once, whatever the time.
    controller->forgotPassword (StandInService::email);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), linkSent);
    controller->personActed();
    EXPECT_EQ (controller->notice(), "");

    controller->inform (u8 ("Impossible d'ouvrir l'adresse."));
    controller->personActed();
    EXPECT_EQ (controller->notice(), "");
}

TEST_F (NoticeTest, NoticesThatAskForAnActionStayUntilThePersonActsOnThem)
{
    controller->signIn (StandInService::email, "not the password");
    ASSERT_TRUE (settle());
    const auto refused = controller->notice();
    ASSERT_EQ (refused, u8 ("E-mail ou mot de passe incorrect."));

    clock.advance (10 * HubReport::defaultPassingLifetimeMs);
    ASSERT_TRUE (timerHasLooked());
    controller->personActed();
    EXPECT_EQ (controller->notice(), refused);

    // Signing in again is acting on it.
    controller->signIn (StandInService::email, StandInService::password);
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), "");
}

TEST_F (NoticeTest, ForgottenPasswordWithoutAnAddressAsksForItAndSendsNothing)
{
    for (auto typed : { "", "   " })
    {
        controller->setNotice ("before");
        controller->forgotPassword (typed);
        EXPECT_EQ (controller->activeTasks.load(), 0) << "no request for \"" << typed << "\"";
        EXPECT_EQ (controller->notice(), u8 ("Entre ton adresse e-mail."));

        clock.advance (10 * HubReport::defaultPassingLifetimeMs);
        ASSERT_TRUE (timerHasLooked());
        controller->personActed();
        EXPECT_EQ (controller->notice(), u8 ("Entre ton adresse e-mail."));
    }

    for (const auto& target : service.requestTargets())
        EXPECT_TRUE (target.rfind ("/v1/auth/forgot-password", 0) != 0) << target;

    // Translated like every notice.
    const ScopedLanguage spanish ("es");
    controller->forgotPassword ({});
    EXPECT_EQ (controller->notice(), u8 ("Introduce tu dirección de e-mail."));
}
