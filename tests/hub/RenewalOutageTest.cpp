#include "core/SupportFolder.h"
#include "core/UserAgent.h"
#include "support/ControllerFixture.h"
#include "support/ServiceExpiry.h"

#include <LocalServiceProcess.h>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

/** The real service with access tokens that expire within seconds, an outage that starts
    and ends with a file (while it exists the service answers 503, on every path or, when it
    holds "refresh", on the token renewal only; its first line may choose another status and
    Retry-After), and an access log of every request it answered. */
class RenewalOutageTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    const juce::File outageFile = tmp / "outage";
    const juce::File accessLog = tmp / "access.log";
    vlm::LocalServiceProcess service { { "--access-ttl", "3", "--outage-file", outageFile.getFullPathName().toStdString(), "--access-log", accessLog.getFullPathName().toStdString() } };
    MemoryCredentialStore credentials; // the desktop's store is not what is tested here
    std::unique_ptr<Controller> controller;

    void SetUp() override { controller = makeController(); }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    std::unique_ptr<Controller> makeController (Api::Transport transport = nullptr)
    {
        auto made = std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials, nullptr, std::move (transport)));
        made->setRefreshIntervals ({ Controller::RefreshIntervals().periodMs, 0 }); // every activation fetches
        return made;
    }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    void signInAsDemo()
    {
        controller->signIn ("demo@velmora.example", "velmora-demo");
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
        ASSERT_TRUE (credentials.load ("refresh").isNotEmpty());
    }

    void startOutage (const char* scope) { ASSERT_TRUE (outageFile.replaceWithText (scope)); }
    void endOutage() { ASSERT_TRUE (outageFile.deleteFile()); }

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

    static juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The lines of the access log that name this request, e.g. "POST /v1/auth/refresh". */
    juce::StringArray loggedRequests (const juce::String& request) const
    {
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (accessLog.loadFileAsString()))
            if (line.startsWith (request + " "))
                found.add (line);
        return found;
    }
};

TEST_F (RenewalOutageTest, RenewalAnswered503KeepsTheSessionOfflineAndRenewsOnceTheOutageEnds)
{
    signInAsDemo();
    const auto atSignIn = credentials.load ("refresh");
    const auto quilon = productWithId (*controller, "quilon");
    ASSERT_EQ (quilon.id, "quilon");

    startOutage ("refresh");
    ASSERT_TRUE (accessTokensIssuedSoFarExpired());

    // The download request meets the expired token; its renewal meets the outage.
    controller->install (quilon);
    ASSERT_TRUE (settle());

    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->job ("quilon").message, u8 ("Pas de connexion au serveur. Réessaie dans un instant."));
    EXPECT_NE (controller->notice(), u8 ("Session expirée. Reconnecte-toi."));
    EXPECT_TRUE (controller->offline.load());
    EXPECT_EQ (credentials.load ("refresh"), atSignIn);
    EXPECT_EQ (controller->accountEmail(), "demo@velmora.example");

    // Back from the outage, an activation asks the service again and the hub is online; the
    // next install renews the kept token, with no password.
    endOutage();
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->offline.load() && controller->activeTasks.load() == 0; }, 30000));
    EXPECT_TRUE (controller->signedIn.load());

    controller->install (quilon);
    ASSERT_TRUE (settle());
    EXPECT_EQ (controller->job ("quilon").message, "");
    EXPECT_EQ (controller->installState (quilon), InstallState::installed);
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_FALSE (controller->offline.load());

    // The renewed token replaces the stored one on the store's own lane.
    EXPECT_TRUE (waitUntil ([this, &atSignIn] {
        const auto stored = credentials.load ("refresh");
        return stored.isNotEmpty() && stored != atSignIn;
    },
                            30000));
}

TEST_F (RenewalOutageTest, StoredSessionResumedDuringAnOutageIsKeptAndComesBackAfterIt)
{
    signInAsDemo();
    const auto stored = credentials.load ("refresh");

    startOutage ("");
    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (settle());

    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_TRUE (controller->offline.load());
    EXPECT_NE (controller->notice(), u8 ("Session expirée. Reconnecte-toi."));
    EXPECT_EQ (credentials.load ("refresh"), stored);

    // The outage goes on: another try changes nothing.
    controller->windowActivated();
    ASSERT_TRUE (settle());
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_EQ (credentials.load ("refresh"), stored);

    endOutage();
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->offline.load() && controller->activeTasks.load() == 0; }, 30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->accountEmail(), "demo@velmora.example");
    EXPECT_FALSE (controller->getProducts().isEmpty());
    EXPECT_TRUE (waitUntil ([this, &stored] {
        const auto renewed = credentials.load ("refresh");
        return renewed.isNotEmpty() && renewed != stored;
    },
                            30000));
}

TEST_F (RenewalOutageTest, ARenewalAnswered429WithRetryAfterIsNotTriedAgainBeforeItAndEveryRequestNamesTheHub)
{
    signInAsDemo();

    // When the hub sent each renewal and when its answer came back, on the hub's side.
    struct Renewal
    {
        juce::int64 sentMs = 0, answeredMs = 0;
    };
    auto renewals = std::make_shared<std::vector<Renewal>>();
    auto renewalsLock = std::make_shared<std::mutex>();
    Api::Transport timed = [renewals, renewalsLock, http = Api::defaultHttp()] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token, const juce::String& tag) {
        const auto sent = juce::Time::currentTimeMillis();
        auto response = http (method, url, body, token, tag);
        if (url.endsWith ("/v1/auth/refresh"))
        {
            const std::lock_guard<std::mutex> held (*renewalsLock);
            renewals->push_back ({ sent, juce::Time::currentTimeMillis() });
        }
        return response;
    };
    const auto renewalCount = [renewals, renewalsLock] {
        const std::lock_guard<std::mutex> held (*renewalsLock);
        return renewals->size();
    };

    startOutage ("refresh 429 3");
    controller = makeController (timed);
    controller->restoreSession();
    ASSERT_TRUE (waitUntil ([&] { return renewalCount() == 1 && controller->activeTasks.load() == 0; }));
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_TRUE (controller->offline.load());

    // No activation: the hub tries again by itself, not before the 3 s asked for, and within
    // the first pause's 2 s of jitter after them.
    endOutage();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && controller->activeTasks.load() == 0; }, 30000));
    ASSERT_EQ (renewalCount(), 2u);
    const auto waited = (*renewals)[1].sentMs - (*renewals)[0].answeredMs;
    EXPECT_GE (waited, 3000);
    EXPECT_LE (waited, 3000 + 2000 + 8000); // and the timer's tick, with room for a slow machine or a sanitizer
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_FALSE (controller->offline.load());

    // What the service saw: the refusal, then the renewal; every request named the hub.
    const auto logged = loggedRequests ("POST /v1/auth/refresh");
    ASSERT_EQ (logged.size(), 2);
    EXPECT_TRUE (logged[0].startsWith ("POST /v1/auth/refresh 429 ")) << logged[0];
    EXPECT_TRUE (logged[1].startsWith ("POST /v1/auth/refresh 200 ")) << logged[1];
    juce::StringArray lines;
    for (const auto& line : juce::StringArray::fromLines (accessLog.loadFileAsString().trim()))
        if (! line.startsWith ("- ")) // the launcher's look for a listening port sends no request
            lines.add (line);
    ASSERT_GE (lines.size(), 4);
    for (const auto& line : lines)
        EXPECT_TRUE (line.endsWith ("\"" + vlm::userAgent() + "\"")) << line.toStdString();
}
