/*
 * Runs the client and its default transport against a local service process, to check that both
 * sides agree on status codes, error codes, token rotation, package details and entity tags. Each
 * test gets a service of its own, so failed sign-ins, accounts and edits to the data do not carry
 * over. The renewal test puts a counting transport between the two, which makes several threads
 * meet an expired token at once and shows how many renewals really went out.
 */
#include "core/Json.h"
#include "installer/Sha256.h"
#include "service/Api.h"
#include "support/TempFolder.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

/** The application's own client, on its real transport, against the local service. */
class ServiceContract : public ::testing::Test
{
protected:
    // An access token lasts one second and three failed sign-ins exhaust the limit, so both
    // effects can be reached within a test. The service comes before the client, which needs its
    // address.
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
    // A second client is used so that the refusal leaves the first one's session alone.
    EXPECT_FALSE (other.resume (first));
    EXPECT_EQ (other.refreshToken(), "");
    EXPECT_FALSE (other.signedIn());
}

TEST_F (ServiceContract, ExpiredAccessTokenIsRenewedOnceAndTheRequestRepeated)
{
    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto before = api.refreshToken();
    // More than twice the one-second life, so the token has expired even if the service counts in
    // whole seconds.
    juce::Thread::sleep (2100);

    const auto reply = api.get ("/v1/download/quilon/linux");
    EXPECT_EQ (reply.status, 200);
    EXPECT_NE (api.refreshToken(), before); // renewed on the way
}

TEST_F (ServiceContract, SignInFailuresCarryTheirCodes)
{
    EXPECT_EQ (api.signIn ("demo@velmora.example", "wrong password").error, "bad_credentials");

    // The account is created but never confirmed. The right password then gets a 403 with its own
    // code, distinct from the 401 for wrong credentials.
    ASSERT_TRUE (api.post ("/v1/auth/register", vlm::jsonObject ({ { "email", "fresh@velmora.example" }, { "password", "long enough password" }, { "lang", "fr" }, { "newsletter", false } })).ok());
    const auto unconfirmed = api.signIn ("fresh@velmora.example", "long enough password");
    EXPECT_EQ (unconfirmed.status, 403);
    EXPECT_EQ (unconfirmed.error, "email_not_verified");

    // Three failures fill the limit on their own, whether or not the one at the top of the test
    // counts as well. After that even the correct password is turned away with 429.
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

    // An address without an account is answered with success too, so the reply does not tell
    // whether it is registered. Leaving the address out is an error.
    EXPECT_TRUE (api.post ("/v1/auth/forgot-password", vlm::jsonObject ({ { "email", "nobody@velmora.example" }, { "lang", "en" } })).ok());
    EXPECT_EQ (api.post ("/v1/auth/forgot-password", {}).error, "invalid_request");
}

TEST_F (ServiceContract, DownloadInformationNeedsATokenAndDescribesThePackageExactly)
{
    // There is no refresh token yet, so the client cannot renew and passes the 401 on.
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
        // The block closes the stream, so everything is on disk before the size and the hash are
        // taken.
        juce::FileOutputStream out (file);
        out.writeFromInputStream (*stream, -1);
    }

    // The JSON number is read as a double, which holds whole numbers exactly up to 2^53, far above
    // the size of a package.
    EXPECT_EQ (file.getSize(), static_cast<juce::int64> (static_cast<double> (info.json["size"])));
    EXPECT_EQ (vlm::sha256OfFile (file), info.json["sha256"].toString());

    EXPECT_EQ (api.get ("/v1/download/orsa/linux").status, 404); // offered on mac only
}

//==============================================================================
namespace
{
/** The real transport, counting the renewals it carries. It can also hold a batch of
    download requests until the whole batch has arrived, so that all of them go out with the
    same (expired) token and all come back with a 401 together. */
class CountingTransport
{
public:
    Api::Transport function()
    {
        return [this] (const juce::String& m, const juce::String& u, const juce::String& b, const juce::String& t, const juce::String&) {
            return exchange (m, u, b, t);
        };
    }

    void holdNextDownloads (int count)
    {
        // Has to be called before the requests start. Just the next count downloads are held; the
        // retries that follow find toHold at 0 and pass straight through.
        const std::lock_guard<std::mutex> guard (lock);
        batch = count;
        toHold = count;
        arrived = 0;
    }

    std::atomic<int> renewals { 0 };

    /** The token of the last download request that was answered 200. */
    juce::String lastAcceptedToken() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return accepted;
    }

private:
    const Api::Transport http = Api::defaultHttp();
    mutable std::mutex lock;
    std::condition_variable allArrived;
    int batch = 0, toHold = 0, arrived = 0;
    juce::String accepted;

    HttpResponse exchange (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token)
    {
        const bool download = url.contains ("/v1/download/");

        // Counted when it is sent, so a renewal that is refused or gets no answer is included.
        if (url.endsWith ("/v1/auth/refresh"))
            ++renewals;

        if (download)
        {
            // The lock covers the waiting only and is released at the end of this block, so the
            // exchanges below run side by side.
            std::unique_lock<std::mutex> held (lock);
            if (toHold > 0)
            {
                --toHold;
                ++arrived;
                allArrived.notify_all();
                // With a batch of 2, the first request waits at arrived = 1 and the second raises
                // it to 2 and wakes it. The condition is checked again on each wake-up, and the
                // time limit turns a request that never comes into a failed test instead of a
                // hang.
                allArrived.wait_for (held, std::chrono::seconds (60), [this] { return arrived >= batch; });
            }
        }

        const auto response = http (method, url, body, token, {});

        if (download && response.status == 200)
        {
            const std::lock_guard<std::mutex> guard (lock);
            accepted = token;
        }

        return response;
    }
};

/** Polls until the service refuses the access token, with a generous deadline. */
bool expired (const std::string& base, const juce::String& accessToken)
{
    // A transport of its own: these polls are neither held nor recorded, and with no client
    // involved a 401 does not set off a renewal.
    const auto http = Api::defaultHttp();
    const auto end = juce::Time::getMillisecondCounter() + 30000;

    while (juce::Time::getMillisecondCounter() < end)
    {
        if (http ("GET", juce::String (base) + "/v1/download/quilon/linux", {}, accessToken, {}).status == 401)
            return true;
        juce::Thread::sleep (20);
    }

    return false;
}
} // namespace

class ServiceRenewal : public ::testing::Test
{
protected:
    // Long enough for every retry to land before the renewed token expires too.
    vlm::LocalServiceProcess service { { "--access-ttl", "3" } };
    CountingTransport transport;
    Api api { service.baseUrl(), transport.function() };
};

TEST_F (ServiceRenewal, ConcurrentRequestsOnAnExpiredTokenShareOneRenewalAndKeepTheSession)
{
    std::mutex toldLock;
    std::vector<juce::String> told;
    // The call comes on whichever request thread did the renewing, hence the lock around the list.
    api.setRenewalListener ([&] (const juce::String& fresh) {
        const std::lock_guard<std::mutex> guard (toldLock);
        told.push_back (fresh);
    });

    const auto login = api.signIn ("demo@velmora.example", "velmora-demo");
    ASSERT_TRUE (login.ok());
    auto access = login.json["access_token"].toString();

    for (const int count : { 2, 10 })
    {
        // The token must be refused before the batch starts, or the downloads would succeed at
        // once and no renewal would happen.
        ASSERT_TRUE (expired (service.baseUrl(), access)) << count;
        const auto before = api.refreshToken();
        transport.renewals = 0;
        transport.holdNextDownloads (count);

        // Sized before the threads start, and each thread writes only its own element, so no lock
        // is needed. A slot still at -1 would mean that its request never finished.
        std::vector<int> statuses ((size_t) count, -1);
        {
            std::vector<std::thread> threads;
            for (size_t i = 0; i < statuses.size(); ++i)
                threads.emplace_back ([&, i] { statuses[i] = api.get ("/v1/download/quilon/linux").status; });
            for (auto& t : threads)
                t.join();
        }

        EXPECT_EQ (statuses, std::vector<int> ((size_t) count, 200)) << count;
        // Each of the 2 or 10 requests gets a 401 for the same token. The first to act renews it,
        // and the others have to pick up the new token: further renewals would show up in this
        // count.
        EXPECT_EQ (transport.renewals.load(), 1) << count;
        EXPECT_TRUE (api.signedIn()) << count;
        EXPECT_NE (api.refreshToken(), before) << count;
        {
            const std::lock_guard<std::mutex> guard (toldLock);
            ASSERT_FALSE (told.empty());
            EXPECT_EQ (told.back(), api.refreshToken()) << count;
        }

        // The client does not hand out its access token, so the next round takes it from the last
        // download that was accepted and waits for that one to expire.
        access = transport.lastAcceptedToken();
        ASSERT_TRUE (access.isNotEmpty());
    }

    // What the client holds (and what its listener was told last) is still good for a renewal.
    EXPECT_TRUE (api.refresh());
    // One renewal in each of the two rounds and the one just above make 3. The threads have been
    // joined, so the list is read without the lock.
    EXPECT_EQ (told.size(), 3u);
}

TEST_F (ServiceContract, CatalogueAndNewsCarryAnEntityTagAndAnUnchangedOneIsAnswered304)
{
    for (const juce::String path : { "/v1/products?lang=fr", "/v1/news?lang=fr" })
    {
        const auto first = api.get (path);
        ASSERT_TRUE (first.ok()) << path;
        ASSERT_TRUE (first.etag.isNotEmpty()) << path;

        // Sending the known tag back gives a 304, which is neither a failure nor ok(): a caller
        // has to ask unchanged() before it treats the reply as an error.
        const auto same = api.get (path, first.etag);
        EXPECT_TRUE (same.unchanged()) << path;
        EXPECT_FALSE (same.ok()) << path;
        EXPECT_EQ (same.etag, first.etag) << path;

        // A tag that does not match brings the full answer again, with the same content as the
        // first.
        const auto other = api.get (path, "\"a tag of another version\"");
        EXPECT_TRUE (other.ok()) << path;
        EXPECT_EQ (Api::toJsonLine (other.json), Api::toJsonLine (first.json)) << path;
    }

    // Another language is another resource: its tag differs.
    EXPECT_NE (api.get ("/v1/products?lang=fr").etag, api.get ("/v1/products?lang=de").etag);
}

TEST_F (ServiceContract, EditedCatalogueGetsANewTag)
{
    const auto before = api.get ("/v1/products?lang=en");
    ASSERT_TRUE (before.ok());

    const auto file = juce::File (juce::String (service.dataDir())).getChildFile ("catalogue.json");
    // The service keeps running while its file is edited, so it has to notice the change by
    // itself. The old tag must then bring a full answer, not a 304. If the catalogue no longer
    // contained "1.2.0", nothing would be replaced and the tag would stay the same.
    ASSERT_TRUE (file.replaceWithText (file.loadFileAsString().replace ("\"1.2.0\"", "\"1.3.0\"")));

    const auto after = api.get ("/v1/products?lang=en", before.etag);
    EXPECT_TRUE (after.ok());
    EXPECT_NE (after.etag, before.etag);
}
