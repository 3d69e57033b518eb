#include "service/Keychain.h"
#include "support/SecretService.h"
#include "ui/MainFixture.h"

namespace
{
void forgetStoredSession()
{
    Keychain::remove ("refresh");
    Keychain::remove ("email");
}
} // namespace

// The window's first frame shows what the credential store decided: the window is shown only
// after this wait, with no message run in between.
TEST (FirstScreenTest, IsBuiltFromTheStoresAnswerBeforeAnyMessageRuns)
{
    REQUIRE_SECRET_SERVICE();
    // Nothing listens there: a stored session stays open, offline, while its resume waits.
    const ScopedEnvironment api ("VLM_API", "http://127.0.0.1:9");

    for (const bool stored : { false, true })
    {
        SCOPED_TRACE (stored ? "a stored session" : "nothing stored");
        forgetStoredSession();
        const juce::ScopeGuard forgetAfterwards { [] { forgetStoredSession(); } };
        if (stored)
        {
            ASSERT_TRUE (Keychain::save ("refresh", "a stored token"));
            ASSERT_TRUE (Keychain::save ("email", "demo@velmora.example"));
        }

        TempFolder tmp;
        {
            MainComponent main { Installer (sandboxPaths (tmp.root)) };
            if (main.getController().awaitStoredSession (30000))
                main.rebuild();

            auto* sidebar = findById (main, "sidebar");
            auto* email = findById (main, "emailField");
            ASSERT_NE (sidebar, nullptr);
            ASSERT_NE (email, nullptr);
            EXPECT_EQ (shownWithin (main, *sidebar), stored);
            EXPECT_EQ (shownWithin (main, *email), ! stored);
        }
    }
}
