#include "support/SecretService.h"

#include <atomic>
#include <thread>
#include <vector>

TEST (KeychainTest, KeepsOneValuePerAccountAndForgetsIt)
{
    REQUIRE_SECRET_SERVICE();

    EXPECT_EQ (Keychain::load ("never-saved"), "");

    ASSERT_TRUE (Keychain::save ("refresh", "first"));
    ASSERT_TRUE (Keychain::save ("refresh", "second"));
    EXPECT_EQ (Keychain::load ("refresh"), "second");

    ASSERT_TRUE (Keychain::save ("email", "someone@velmora.example"));
    Keychain::remove ("refresh");
    EXPECT_EQ (Keychain::load ("refresh"), "");
    EXPECT_EQ (Keychain::load ("email"), "someone@velmora.example"); // other accounts untouched

    Keychain::remove ("refresh"); // removing what is not there is fine
    Keychain::remove ("email");
}

TEST (KeychainTest, NonAsciiValuesComeBackUnchanged)
{
    REQUIRE_SECRET_SERVICE();

    const auto value = juce::String::fromUTF8 ("jérôme·müller→日本@velmora.example");
    ASSERT_TRUE (Keychain::save ("email", value));
    EXPECT_EQ (Keychain::load ("email"), value);
    Keychain::remove ("email");
}

TEST (KeychainTestDeathTest, WithoutASecretServiceNothingIsRememberedAndNothingFails)
{
    // A process of its own: the D-Bus connection is made once per process.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vlm-bus", 1);
            Keychain::connectAhead();
            const bool saved = Keychain::save ("refresh", "token");
            const auto loaded = Keychain::load ("refresh");
            Keychain::remove ("refresh");
            std::exit (! saved && loaded.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}

TEST (KeychainTestDeathTest, WithoutASessionBusNoneIsStartedForUs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // GLib would otherwise launch a bus of its own for the program (and leave it running).
    EXPECT_EXIT (
        {
            ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
            ::unsetenv ("XDG_RUNTIME_DIR");
            ::setenv ("DISPLAY", ":0", 1);
            Keychain::connectAhead();
            const bool saved = Keychain::save ("refresh", "token");
            const auto loaded = Keychain::load ("refresh");
            std::exit (! saved && loaded.isEmpty() && ::getenv ("DBUS_SESSION_BUS_ADDRESS") == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}

TEST (KeychainTestDeathTest, CallsMadeWhileTheConnectionOpensAheadAreServedByIt)
{
    // A process of its own, whose first connection is the one opened ahead.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            Keychain::connectAhead();

            std::atomic<int> wrong { 0 };
            std::vector<std::thread> users;
            for (int i = 0; i < 3; ++i)
                users.emplace_back ([i, &wrong] {
                    const auto account = "ahead-" + juce::String (i), value = "value " + juce::String (i);
                    if (! Keychain::save (account, value) || Keychain::load (account) != value)
                        ++wrong;
                    Keychain::remove (account);
                });

            Keychain::connectAhead(); // again: nothing more happens
            for (auto& user : users)
                user.join();

            // Without a store the other tests skip; with one required, it must have answered.
            const bool storeRequired = ::getenv ("VLM_REQUIRE_SECRET_SERVICE") != nullptr;
            std::exit (wrong == 0 || (wrong == 3 && ! storeRequired) ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}
