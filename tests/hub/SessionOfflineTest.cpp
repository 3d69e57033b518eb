#include "support/ControllerFixture.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

// The session when no service answers. The service is a stand-in (in memory, or on loopback
// to count requests): no answer of the real one is involved.

TEST (SessionOfflineTest, NoAnswerMeansNoConnectionAndAStoredTokenIsKept)
{
    const TempFolder tmp;
    const MemoryCredentialStore credentials;
    Controller controller (testEnvironment (tmp.root, unreachableAddress, credentials, nullptr, unreachableService()));

    controller.signIn ("demo@velmora.example", "whatever it is");
    ASSERT_TRUE (waitUntil ([&] { return controller.activeTasks == 0; }));
    EXPECT_EQ (controller.notice(), juce::String::fromUTF8 ("Pas de connexion au serveur. Réessaie dans un instant."));

    // A stored session opens on the cache, offline, and keeps its token for the next attempt.
    controller.setNotice ({});
    credentials.save ("refresh", "stored");
    controller.restoreSession();
    ASSERT_TRUE (waitUntil ([&] { return controller.signedIn.load() && controller.activeTasks == 0; }));
    EXPECT_TRUE (controller.offline.load());
    EXPECT_TRUE (controller.isResumingSession());
    EXPECT_EQ (controller.notice(), "");
    EXPECT_EQ (credentials.load ("refresh"), "stored");
}

TEST (SessionOfflineTest, NoStoredTokenMeansNoRequestAtAll)
{
    LoopbackServer loopback;
    std::atomic<int> requests { 0 };
    loopback.server.set_pre_routing_handler ([&] (const httplib::Request&, httplib::Response&) {
        ++requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    loopback.start();

    const TempFolder tmp;
    Controller controller (testEnvironment (tmp.root, loopback.base(), MemoryCredentialStore()));

    controller.restoreSession();
    ASSERT_TRUE (waitUntil ([&] { return controller.activeTasks == 0; }));
    EXPECT_EQ (requests.load(), 0);
    EXPECT_FALSE (controller.signedIn.load());
    EXPECT_EQ (controller.notice(), "");
}
