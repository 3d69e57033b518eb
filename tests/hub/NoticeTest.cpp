/*
 * Checks which of the controller's notices go away by themselves and which stay. The fixture
 * shortens the passing lifetime, and each test then triggers a notice and applies the two things
 * that clear a passing one: time and personActed(). Informing notices must yield to either, while
 * a refused sign-in or a missing address must survive both.
 */
#include "support/ScopedLanguage.h"
#include "support/ServiceFixture.h"

/** Notices that only inform pass; those that ask the person for something stay. */
struct NoticeTest : public ServiceTest
{
    // Waiting past it pumps messages for 4 × 300 = 1200 ms.
    static constexpr juce::int64 lifetimeMs = 300;

    void SetUp() override
    {
        ServiceTest::SetUp();
        controller->setPassingNoticeLifetime (lifetimeMs);
    }

    /** Long enough for a passing notice to have gone several times over. */
    void waitPastTheLifetime() { pumpMessages ((int) lifetimeMs * 4); }
};

TEST_F (NoticeTest, InformingNoticesLeaveAfterTheirLifetimeOrAtTheNextAction)
{
    const auto created = u8 ("Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi.");
    const auto linkSent = u8 ("Si cette adresse existe, un lien de réinitialisation vient d'être envoyé.");

    controller->createAccount ("passing@velmora.example", "a long enough password", false);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), created);
    EXPECT_TRUE (waitUntil ([this] { return controller->notice().isEmpty(); }));

    // Back to the default lifetime, so that personActed() clears the next notice rather than the
    // 300 ms running out.
    controller->setPassingNoticeLifetime (HubReport::defaultPassingLifetimeMs);
    controller->forgotPassword (demoEmail);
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
    controller->signIn (demoEmail, "not the password");
    ASSERT_TRUE (settle());
    const auto refused = controller->notice();
    ASSERT_EQ (refused, u8 ("E-mail ou mot de passe incorrect."));

    waitPastTheLifetime();
    controller->personActed();
    EXPECT_EQ (controller->notice(), refused);

    // Signing in again is acting on it.
    signInAsDemo();
    EXPECT_EQ (controller->notice(), "");
}

TEST_F (NoticeTest, ForgottenPasswordWithoutAnAddressAsksForItAndSendsNothing)
{
    for (auto typed : { "", "   " })
    {
        // Without this reset, the second pass would start with the expected message already
        // showing and prove nothing.
        controller->setNotice ("before");
        controller->forgotPassword (typed);
        // Read straight after the call, with no wait, since a request already finished would also
        // leave zero.
        EXPECT_EQ (controller->activeTasks.load(), 0) << "no request for \"" << typed << "\"";
        EXPECT_EQ (controller->notice(), u8 ("Entre ton adresse e-mail."));

        waitPastTheLifetime();
        controller->personActed();
        EXPECT_EQ (controller->notice(), u8 ("Entre ton adresse e-mail."));
    }

    // Translated like every notice.
    const ScopedLanguage spanish ("es");
    controller->forgotPassword ({});
    EXPECT_EQ (controller->notice(), u8 ("Introduce tu dirección de e-mail."));
}
