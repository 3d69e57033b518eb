/*
 * Runs the client over real HTTP against a local service process, to check that both sides agree
 * on statuses, error codes, token rotation, entity tags and package details. Each test gets its
 * own fixture and so its own service process, started with limits low enough to be reached within
 * a test. Most tests go through the client alone; the download test also fetches the package by
 * its URL, and the catalogue test edits the service's data on disk.
 */
#include "core/Json.h"
#include "installer/Sha256.h"
#include "service/Api.h"
#include "support/ServiceExpiry.h"
#include "support/TempFolder.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

/** The application's own client, on its real transport, against the local service. */
class ServiceContractTest : public ::testing::Test
{
protected:
    vlm::LocalServiceProcess service { { "--access-ttl", "1", "--login-max-failures", "3" } };
    // Needs the address of the running service, so it must be declared after it.
    Api api { service.baseUrl(), Api::defaultHttp() };
};

TEST_F (ServiceContractTest, SignInRefreshRotationAndReuse)
{
    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto first = api.refreshToken();
    ASSERT_TRUE (first.isNotEmpty());

    ASSERT_TRUE (api.refresh());
    EXPECT_NE (api.refreshToken(), first);

    // The rotated-away token no longer works, and a refusal ends the session.
    Api other (service.baseUrl(), Api::defaultHttp());
    // A separate client presents the old token, so the session held by api plays no part in the
    // outcome.
    EXPECT_FALSE (other.resume (first));
    EXPECT_EQ (other.refreshToken(), "");
    EXPECT_FALSE (other.signedIn());
}

TEST_F (ServiceContractTest, ExpiredAccessTokenIsRenewedOnceAndTheRequestRepeated)
{
    const auto login = api.signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (login.ok());
    const auto before = api.refreshToken();
    // Makes sure the service already refuses this token. Otherwise the get below could succeed at
    // once, with no renewal, and the refresh token would not change.
    ASSERT_TRUE (accessTokenRefused (service.baseUrl(), login.json["access_token"].toString()));

    const auto reply = api.get ("/v1/download/quilon/linux");
    EXPECT_EQ (reply.status, 200);
    EXPECT_NE (api.refreshToken(), before); // renewed on the way
}

TEST_F (ServiceContractTest, SignInFailuresCarryTheirCodes)
{
    EXPECT_EQ (api.signIn ("demo@velmora.example", "wrong password").error, "bad_credentials");

    ASSERT_TRUE (api.post ("/v1/auth/register", vlm::jsonObject ({ { "email", "fresh@velmora.example" }, { "password", "long enough password" }, { "lang", "fr" }, { "newsletter", false } })).ok());
    const auto unconfirmed = api.signIn ("fresh@velmora.example", "long enough password");
    // The password is right here, so the code differs from bad_credentials: the account exists but
    // its address is not confirmed.
    EXPECT_EQ (unconfirmed.status, 403);
    EXPECT_EQ (unconfirmed.error, "email_not_verified");

    // The replies are not checked, since the limit may be reached partway: with the failure at the
    // top of the test this makes four against a maximum of 3.
    for (int i = 0; i < 3; ++i)
        api.signIn ("demo@velmora.example", "wrong again");
    // The correct password is used on purpose, to show that the limit holds whatever is sent.
    const auto limited = api.signIn ("demo@velmora.example", "velmora-demo");
    EXPECT_EQ (limited.status, 429);
    EXPECT_EQ (limited.error, "rate_limited");
}

TEST_F (ServiceContractTest, CatalogueNewsAndForgottenPasswordAnswerWithoutASession)
{
    const auto products = api.get ("/v1/products?lang=de");
    ASSERT_TRUE (products.ok());
    EXPECT_TRUE (products.json["products"].isArray());

    const auto news = api.get ("/v1/news");
    ASSERT_TRUE (news.ok());
    EXPECT_TRUE (news.json["news"].isArray());

    EXPECT_TRUE (api.post ("/v1/auth/forgot-password", vlm::jsonObject ({ { "email", "nobody@velmora.example" }, { "lang", "en" } })).ok());
    // An empty value is sent as {}, so the service sees a request with no email.
    EXPECT_EQ (api.post ("/v1/auth/forgot-password", {}).error, "invalid_request");
}

TEST_F (ServiceContractTest, DownloadInformationNeedsATokenAndDescribesThePackageExactly)
{
    const auto anonymous = api.get ("/v1/download/quilon/linux");
    EXPECT_EQ (anonymous.status, 401);
    EXPECT_EQ (anonymous.error, "unauthorized");

    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto info = api.get ("/v1/download/quilon/linux");
    ASSERT_TRUE (info.ok());

    const auto url = info.json["url"].toString();
    // The added slash makes the whole host and port match; without it, a base ending in :80 would
    // also accept :8080.
    EXPECT_TRUE (url.startsWith (juce::String (service.baseUrl()) + "/"));

    const TempFolder tmp;
    const auto file = tmp / "package.zip";
    // No token is passed here: the URL alone has to be enough to fetch the package.
    auto stream = juce::URL (url).createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress));
    ASSERT_NE (stream, nullptr);
    {
        // The inner block closes the stream, which writes out its buffer before the size and hash
        // are read. The -1 copies up to the end of the input.
        juce::FileOutputStream out (file);
        out.writeFromInputStream (*stream, -1);
    }

    // The JSON number goes through double, which is exact for whole sizes up to 2^53 bytes.
    EXPECT_EQ (file.getSize(), static_cast<juce::int64> (static_cast<double> (info.json["size"])));
    EXPECT_EQ (vlm::sha256OfFile (file), info.json["sha256"].toString());

    EXPECT_EQ (api.get ("/v1/download/orsa/linux").status, 404); // offered on mac only
}

TEST_F (ServiceContractTest, CatalogueAndNewsCarryAnEntityTagAndAnUnchangedOneIsAnswered304)
{
    for (const juce::String path : { "/v1/products?lang=fr", "/v1/news?lang=fr" })
    {
        const auto first = api.get (path);
        ASSERT_TRUE (first.ok()) << path;
        ASSERT_TRUE (first.etag.isNotEmpty()) << path;

        const auto same = api.get (path, first.etag);
        EXPECT_TRUE (same.unchanged()) << path;
        EXPECT_FALSE (same.ok()) << path;
        EXPECT_EQ (same.etag, first.etag) << path;

        // The inner quotes belong to the tag, as HTTP writes entity tags in quotes.
        const auto other = api.get (path, "\"a tag of another version\"");
        EXPECT_TRUE (other.ok()) << path;
        // Compared as text, because two juce::var objects are equal only when they refer to the
        // same object.
        EXPECT_EQ (Api::toJsonLine (other.json), Api::toJsonLine (first.json)) << path;
    }

    // Another language is another resource: its tag differs.
    EXPECT_NE (api.get ("/v1/products?lang=fr").etag, api.get ("/v1/products?lang=de").etag);
}

TEST_F (ServiceContractTest, EditedCatalogueGetsANewTag)
{
    const auto before = api.get ("/v1/products?lang=en");
    ASSERT_TRUE (before.ok());

    const auto file = juce::File (juce::String (service.dataDir())).getChildFile ("catalogue.json");
    // If the catalogue did not contain "1.2.0", the file would be written back unchanged and the
    // checks below would fail.
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("\"1.2.0\"", "\"1.3.0\"")));

    // Sends the old tag, so a service that missed the edit would answer 304 and ok() would be
    // false.
    const auto after = api.get ("/v1/products?lang=en", before.etag);
    EXPECT_TRUE (after.ok());
    EXPECT_NE (after.etag, before.etag);
}
