/*
 * Builds main components on an environment handed to them and checks that the first screen, the
 * sign-out and the controller's address and install paths follow it. Where a session matters, the
 * in-memory store is filled before the component is built, and the window is rebuilt after
 * awaitStoredSession so its controls reflect the outcome.
 */
#include "ui/MainFixture.h"

// The window in the world it is given: the session it keeps between runs lives in that
// world's credential store (here one in memory), and its service and folders are that world's.

struct MainEnvironmentTest : public ::testing::Test
{
    MainEnvironmentTest() { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    void storeSession() const
    {
        credentials.save ("refresh", "a stored token");
        credentials.save ("email", "demo@velmora.example");
    }

    // Members are built top to bottom, so the home and the service address are in place before a
    // test body builds a component, and they are destroyed last.
    const OwnHome home;
    // Nothing listens there: a stored session stays open, offline, while its resume waits.
    const ScopedEnvironment noService { "VLM_API", "http://127.0.0.1:9" };
    TempFolder tmp;
    MemoryCredentialStore credentials;
};

TEST_F (MainEnvironmentTest, TheFirstScreenFollowsTheSessionInItsOwnStore)
{
    for (const bool stored : { false, true })
    {
        SCOPED_TRACE (stored ? "a stored session" : "nothing stored");
        // Both rounds share the fixture's store, so each must start from an empty one for the flag
        // alone to decide the screen.
        credentials.clear();
        if (stored)
            storeSession();

        MainComponent main { interfaceEnvironment (tmp.root, credentials) };
        ASSERT_TRUE (main.getController().awaitStoredSession (30000));
        main.rebuild();

        auto* sidebar = findById (main, "sidebar");
        auto* email = findById (main, "emailField");
        ASSERT_NE (sidebar, nullptr);
        ASSERT_NE (email, nullptr);
        EXPECT_EQ (shownWithin (main, *sidebar), stored);
        EXPECT_EQ (shownWithin (main, *email), ! stored);
    }
}

TEST_F (MainEnvironmentTest, SigningOutForgetsTheSessionInItsOwnStore)
{
    storeSession();
    MainComponent main { interfaceEnvironment (tmp.root, credentials) };
    ASSERT_TRUE (main.getController().awaitStoredSession (30000));
    main.rebuild();

    auto* signOut = dynamic_cast<juce::Button*> (findById (main, "signOutButton"));
    ASSERT_NE (signOut, nullptr);
    ASSERT_TRUE (signOut->onClick != nullptr);
    signOut->onClick();

    // Polled because the store may be emptied only after the click handler has returned.
    EXPECT_TRUE (waitUntil ([this] { return credentials.load ("refresh").isEmpty() && credentials.load ("email").isEmpty(); }));
    EXPECT_FALSE (main.getController().signedIn);
}

TEST_F (MainEnvironmentTest, TakesItsServiceAndFoldersFromTheWorldItIsGiven)
{
    auto outside = interfaceEnvironment (tmp.root, credentials);
    // Differs from the fixture's VLM_API value, so an address taken from the process environment
    // would fail the comparison below.
    outside.serviceAddress = "http://127.0.0.1:9/elsewhere";
    MainComponent main { std::move (outside) };

    EXPECT_EQ (main.getController().serviceAddress(), "http://127.0.0.1:9/elsewhere");
    EXPECT_EQ (main.getController().getInstaller().getPaths().registry, sandboxPaths (tmp.root).registry);
    EXPECT_EQ (main.getController().getInstaller().getPaths().vst3, sandboxPaths (tmp.root).vst3);
}
