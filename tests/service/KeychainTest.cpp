#include "support/SecretService.h"

TEST (Keychain, KeepsOneValuePerAccountAndForgetsIt)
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

TEST (Keychain, NonAsciiValuesComeBackUnchanged)
{
    REQUIRE_SECRET_SERVICE();

    const auto value = juce::String::fromUTF8 ("jérôme·müller→日本@velmora.example");
    ASSERT_TRUE (Keychain::save ("email", value));
    EXPECT_EQ (Keychain::load ("email"), value);
    Keychain::remove ("email");
}

TEST (KeychainDeathTest, WithoutASecretServiceNothingIsRememberedAndNothingFails)
{
    // A process of its own: the D-Bus connection is made once per process.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            ::setenv ("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vlm-bus", 1);
            const bool saved = Keychain::save ("refresh", "token");
            const auto loaded = Keychain::load ("refresh");
            Keychain::remove ("refresh");
            std::exit (! saved && loaded.isEmpty() ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}

TEST (KeychainDeathTest, WithoutASessionBusNoneIsStartedForUs)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // GLib would otherwise launch a bus of its own for the program (and leave it running).
    EXPECT_EXIT (
        {
            ::unsetenv ("DBUS_SESSION_BUS_ADDRESS");
            ::unsetenv ("XDG_RUNTIME_DIR");
            ::setenv ("DISPLAY", ":0", 1);
            const bool saved = Keychain::save ("refresh", "token");
            const auto loaded = Keychain::load ("refresh");
            std::exit (! saved && loaded.isEmpty() && ::getenv ("DBUS_SESSION_BUS_ADDRESS") == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}
