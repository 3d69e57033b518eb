#include "core/Json.h"
#include "installer/Sha256.h"
#include "service/Api.h"
#include "support/TempFolder.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

/** The application's own client, on its real transport, against the local service. */
class ServiceContract : public ::testing::Test
{
protected:
    vlm::LocalServiceProcess service { { "--access-ttl", "1", "--login-max-failures", "3" } };
    Api api { service.baseUrl(), Api::defaultHttp() };
};

TEST_F (ServiceContract, SignInRefreshRotationAndReuse)
{
    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto first = api.refreshToken();
    ASSERT_TRUE (first.isNotEmpty());

    ASSERT_TRUE (api.refresh());
    EXPECT_NE (api.refreshToken(), first);

    // The rotated-away token no longer works, and a refusal ends the session.
    Api other (service.baseUrl(), Api::defaultHttp());
    EXPECT_FALSE (other.resume (first));
    EXPECT_EQ (other.refreshToken(), "");
    EXPECT_FALSE (other.signedIn());
}

TEST_F (ServiceContract, ExpiredAccessTokenIsRenewedOnceAndTheRequestRepeated)
{
    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto before = api.refreshToken();
    juce::Thread::sleep (2100);

    const auto reply = api.get ("/v1/download/quilon/linux");
    EXPECT_EQ (reply.status, 200);
    EXPECT_NE (api.refreshToken(), before); // renewed on the way
}

TEST_F (ServiceContract, SignInFailuresCarryTheirCodes)
{
    EXPECT_EQ (api.signIn ("demo@velmora.example", "wrong password").error, "bad_credentials");

    ASSERT_TRUE (api.post ("/v1/auth/register", vlm::jsonObject ({ { "email", "fresh@velmora.example" }, { "password", "long enough password" }, { "lang", "fr" }, { "newsletter", false } })).ok());
    const auto unconfirmed = api.signIn ("fresh@velmora.example", "long enough password");
    EXPECT_EQ (unconfirmed.status, 403);
    EXPECT_EQ (unconfirmed.error, "email_not_verified");

    for (int i = 0; i < 3; ++i)
        api.signIn ("demo@velmora.example", "wrong again");
    const auto limited = api.signIn ("demo@velmora.example", "velmora-demo");
    EXPECT_EQ (limited.status, 429);
    EXPECT_EQ (limited.error, "rate_limited");
}

TEST_F (ServiceContract, CatalogueNewsAndForgottenPasswordAnswerWithoutASession)
{
    const auto products = api.get ("/v1/products?lang=de");
    ASSERT_TRUE (products.ok());
    EXPECT_TRUE (products.json["products"].isArray());

    const auto news = api.get ("/v1/news");
    ASSERT_TRUE (news.ok());
    EXPECT_TRUE (news.json["news"].isArray());

    EXPECT_TRUE (api.post ("/v1/auth/forgot-password", vlm::jsonObject ({ { "email", "nobody@velmora.example" }, { "lang", "en" } })).ok());
    EXPECT_EQ (api.post ("/v1/auth/forgot-password", {}).error, "invalid_request");
}

TEST_F (ServiceContract, DownloadInformationNeedsATokenAndDescribesThePackageExactly)
{
    const auto anonymous = api.get ("/v1/download/quilon/linux");
    EXPECT_EQ (anonymous.status, 401);
    EXPECT_EQ (anonymous.error, "unauthorized");

    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto info = api.get ("/v1/download/quilon/linux");
    ASSERT_TRUE (info.ok());

    const auto url = info.json["url"].toString();
    EXPECT_TRUE (url.startsWith (juce::String (service.baseUrl()) + "/"));

    const TempFolder tmp;
    const auto file = tmp / "package.zip";
    auto stream = juce::URL (url).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
    ASSERT_NE (stream, nullptr);
    {
        juce::FileOutputStream out (file);
        out.writeFromInputStream (*stream, -1);
    }

    EXPECT_EQ (file.getSize(), static_cast<juce::int64> (static_cast<double> (info.json["size"])));
    EXPECT_EQ (vlm::sha256OfFile (file), info.json["sha256"].toString());

    EXPECT_EQ (api.get ("/v1/download/orsa/linux").status, 404); // offered on mac only
}
