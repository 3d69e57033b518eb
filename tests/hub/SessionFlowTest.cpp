/*
 * Drives sign-in, account creation and password reset through the controller, then checks the
 * notice shown to the person, the state flags and the stored credentials. Each request runs in the
 * background, so a test calls settle() before it reads any result. The notice keeps its last text
 * between requests, which matters where two of them expect the same words.
 */
#include "core/Json.h"
#include "support/ServiceFixture.h"

/** The session against the real local service, the credentials kept in memory. */
class SessionFlowTest : public ServiceTest
{
};

TEST_F (SessionFlowTest, SignInNormalisesTheAddressRemembersTheSessionAndLoadsTheCatalogue)
{
    // Outer spaces and capitals must be gone from both the account address and the stored one.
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
    // Counted before the controller is replaced. The new one is compared without a sign-in or
    // settle(), so its products must be there once makeController() returns.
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

    // The form's messages name the rule that failed.
    const std::pair<const char*, const char*> refusedAccounts[] = {
        { "demo", "Adresse e-mail invalide." },
        { "new@velmora", "Adresse e-mail invalide." },
        { "new@velmora.example", "Le mot de passe doit faire au moins 10 caractères." },
    };
    for (const auto& [address, message] : refusedAccounts)
    {
        // Only the third row has a valid address, so it alone gets the five-character password;
        // the others get a long one, leaving the address as the rule that fails.
        controller->createAccount (address, juce::String (address) == "new@velmora.example" ? "short" : "a long enough password", false);
        ASSERT_TRUE (settle());
        EXPECT_EQ (controller->notice(), u8 (message)) << address;
        EXPECT_FALSE (controller->accountCreated.load());
    }

    controller->setNotice ("before");
    controller->forgotPassword ("demo");
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), u8 ("Adresse e-mail invalide."));
}

TEST_F (SessionFlowTest, NewAccountMustBeConfirmedBeforeSigningIn)
{
    controller->createAccount (" New.User@Velmora.Example", "a long enough password", true);
    ASSERT_TRUE (settle());

    EXPECT_EQ (controller->notice(), u8 ("Compte créé. Confirme ton e-mail (lien reçu), puis connecte-toi."));
    EXPECT_TRUE (controller->accountCreated.load());
    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_NE (service.waitForStderr ("new.user@velmora.example"), "");

    // The password is the right one, so the refusal comes from the unconfirmed address.
    controller->signIn ("new.user@velmora.example", "a long enough password");
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->notice(), u8 ("Confirme d'abord ton e-mail (lien reçu à l'inscription)."));
    EXPECT_FALSE (controller->signedIn.load());
}

TEST_F (SessionFlowTest, ForgottenPasswordAlwaysGetsTheSameAnswer)
{
    for (auto address : { demoEmail, "nobody@velmora.example" })
    {
        // Both addresses expect the same text: without this reset, the second pass could succeed
        // on the notice left by the first.
        controller->setNotice ("before");
        controller->forgotPassword (address);
        ASSERT_TRUE (settle());
        EXPECT_EQ (controller->notice(), u8 ("Si cette adresse existe, un lien de réinitialisation vient d'être envoyé.")) << address;
    }
    // Only the existing account's address is looked for in the service's output.
    EXPECT_NE (service.waitForStderr (demoEmail), "");
}
