#include "core/Json.h"
#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ServiceExpiry.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

/** The real service with access tokens that expire within seconds. */
class SessionRenewalTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    vlm::LocalServiceProcess service { { "--access-ttl", "3" } };
    MemoryCredentialStore credentials; // the desktop's store is not what is tested here
    std::unique_ptr<Controller> controller;

    void SetUp() override { controller = makeController(); }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    std::unique_ptr<Controller> makeController() { return std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials)); }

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

        return probe.isNotEmpty() && accessTokenRefused (base, probe);
    }
};

TEST_F (SessionRenewalTest, TokenRenewedDuringTheSessionIsStoredAndTheNextStartResumesWithIt)
{
    controller->signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    const auto atSignIn = credentials.load ("refresh");
    ASSERT_TRUE (atSignIn.isNotEmpty());

    // The download request meets an expired access token and renews on its pool thread.
    ASSERT_TRUE (accessTokensIssuedSoFarExpired());
    const auto quilon = productWithId (*controller, "quilon");
    ASSERT_EQ (quilon.id, "quilon");

    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, "");
    EXPECT_EQ (controller->installState (quilon), InstallState::installed);

    const auto stored = credentials.load ("refresh");
    EXPECT_TRUE (stored.isNotEmpty());
    EXPECT_NE (stored, atSignIn); // the service has taken that one back

    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "demo@velmora.example");
}

TEST_F (SessionRenewalTest, RenewalRefusedMidSessionEndsOnTheFormAndForgetsTheToken)
{
    controller->signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    const auto products = controller->getProducts().size();

    // Another computer takes the refresh token (as a password change would end it): the
    // service answers it once, so the hub's own renewal is refused.
    const auto http = Api::defaultHttp();
    const auto taken = Api::parse (http ("POST", juce::String (service.baseUrl()) + "/v1/auth/refresh", Api::toJsonLine (vlm::jsonObject ({ { "refresh_token", credentials.load ("refresh") } })), {}, {}));
    ASSERT_TRUE (taken.ok());
    ASSERT_TRUE (accessTokensIssuedSoFarExpired());

    controller->install (productWithId (*controller, "quilon"));
    ASSERT_TRUE (settle());

    EXPECT_FALSE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("Session expirée. Reconnecte-toi."));
    EXPECT_EQ (controller->lastAccountEmail(), "demo@velmora.example");
    EXPECT_EQ (credentials.load ("refresh"), "");
    EXPECT_EQ (controller->getProducts().size(), products); // the cache stays
    EXPECT_FALSE (controller->offline.load());
}
