#include "support/ServiceFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
/** A loopback port nothing listens on at the moment of asking. */
int unusedPort()
{
    const int probe = ::socket (AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);

    int port = 0;
    if (::bind (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0
        && ::getsockname (probe, reinterpret_cast<sockaddr*> (&address), &length) == 0)
        port = ntohs (address.sin_port);

    ::close (probe);
    return port;
}

/** The real local service on a port and data folder of the test's choosing, so that it can
    be stopped and started again with the same accounts, as a service going down and up. */
class OfflineStartTest : public ::testing::Test
{
protected:
    static constexpr const char* demoEmail = "demo@velmora.example";

    TempFolder tmp;
    const juce::File data = tmp.root.getChildFile ("service");
    const std::string port = std::to_string (unusedPort());
    const std::string base = "http://127.0.0.1:" + port;
    MemoryCredentialStore credentials; // the desktop's store is not what is tested here
    std::unique_ptr<vlm::LocalServiceProcess> service;
    std::unique_ptr<Controller> controller;

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    void startService()
    {
        service = std::make_unique<vlm::LocalServiceProcess> (std::vector<std::string> { "--port", port, "--data", data.getFullPathName().toStdString() });
    }

    std::unique_ptr<Controller> makeController() const { return std::make_unique<Controller> (testEnvironment (tmp.root, base, credentials)); }

    bool settle() const
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    /** Signs in once with the service up, which leaves a stored session and a cached catalogue. */
    void leaveAStoredSession()
    {
        startService();
        controller = makeController();
        controller->signIn (demoEmail, "velmora-demo");
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
        ASSERT_FALSE (controller->getProducts().isEmpty());
        controller.reset();
        ASSERT_TRUE (credentials.load ("refresh").isNotEmpty());
    }
};
} // namespace

TEST_F (OfflineStartTest, StartWithTheServiceDownShowsTheCacheOfflineAndResumesWhenItComesUp)
{
    leaveAStoredSession();
    const auto stored = credentials.load ("refresh");
    service.reset();

    controller = makeController();
    const auto cached = controller->getProducts().size();
    controller->restoreSession();

    // The signed-in screen at once, from the cache, marked offline.
    ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && controller->offline.load(); }));
    ASSERT_TRUE (settle()); // the first attempt has failed
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_EQ (controller->accountEmail(), demoEmail);
    EXPECT_EQ (controller->getProducts().size(), cached);
    EXPECT_EQ (controller->notice(), "");

    // What needs the service ends with the no-connection message; what is on disk still works.
    const auto quilon = productWithId (*controller, "quilon");
    const auto placed = tmp.root.getChildFile ("system/vst3/Brenta.vst3");
    ASSERT_TRUE (placed.createDirectory());
    ASSERT_TRUE (recordInstalled (*controller, "brenta", "0.1", placed));
    controller->install (quilon);
    ASSERT_TRUE (waitUntil ([&] { return ! controller->job ("quilon").running; }, 30000));
    EXPECT_EQ (controller->job ("quilon").message, controller->messageFor ("network"));

    juce::File shown;
    controller->showFolder = [&shown] (const juce::File& folder) { shown = folder; };
    controller->revealInstalled (productWithId (*controller, "brenta"));
    EXPECT_EQ (shown, placed);

    controller->uninstall (productWithId (*controller, "brenta"));
    ASSERT_TRUE (waitUntil ([&] { return controller->installedVersion (productWithId (*controller, "brenta")).isEmpty(); }, 30000));
    EXPECT_FALSE (placed.exists());

    // Still waiting for the service, which has not been reached: the stored token stays.
    EXPECT_TRUE (controller->isResumingSession());
    EXPECT_EQ (credentials.load ("refresh"), stored);

    // The service comes up; an activation of the window tries at once, with no action of the person.
    startService();
    controller->windowActivated();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->offline.load(); }, 30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_EQ (controller->notice(), "");
    ASSERT_TRUE (settle());
    EXPECT_NE (credentials.load ("refresh"), stored); // rotated by the resume, and kept
}

TEST_F (OfflineStartTest, ResumeIsTriedAgainByItselfWithGrowingPauses)
{
    leaveAStoredSession();
    service.reset();

    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (waitUntil ([this] { return controller->signedIn.load() && controller->offline.load(); }));
    ASSERT_TRUE (settle()); // the first attempt has failed
    EXPECT_TRUE (controller->isResumingSession());

    // No activation: the pauses of 2 s, then 4 s, bring the next attempts.
    startService();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->offline.load(); }, 30000));
    EXPECT_TRUE (controller->signedIn.load());
    EXPECT_FALSE (controller->getProducts().isEmpty());
}

TEST_F (OfflineStartTest, RefusedStoredTokenLandsOnTheFormWithTheMessageAndTheEmailKept)
{
    startService();
    credentials.save ("refresh", "a token the service never issued");
    credentials.save ("email", demoEmail);

    controller = makeController();
    controller->restoreSession();
    ASSERT_TRUE (waitUntil ([this] { return ! controller->isResumingSession() && ! controller->signedIn.load(); }, 30000));
    ASSERT_TRUE (settle());

    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("Session expirée. Reconnecte-toi."));
    EXPECT_EQ (controller->lastAccountEmail(), demoEmail);
    EXPECT_EQ (credentials.load ("refresh"), "");
    EXPECT_EQ (credentials.load ("email"), demoEmail);
}
