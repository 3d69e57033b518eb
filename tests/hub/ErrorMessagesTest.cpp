#include "support/ControllerFixture.h"

#include <gtest/gtest.h>

#include <thread>

TEST (ErrorMessagesTest, UnknownCodesAreShownInsideTheGeneralMessage)
{
    // The table is built at the first call, in the language of the run: French here.
    EXPECT_EQ (Controller::messageFor ("rate_limited"), juce::String::fromUTF8 ("Trop de tentatives. Patiente quelques minutes."));
    EXPECT_EQ (Controller::messageFor ("teapot"), juce::String::fromUTF8 ("Une erreur est survenue (teapot)."));
    EXPECT_EQ (Controller::messageFor (""), juce::String::fromUTF8 ("Une erreur est survenue ()."));
    EXPECT_EQ (Controller::messageFor ("Rate_Limited"), juce::String::fromUTF8 ("Une erreur est survenue (Rate_Limited)."));

    {
        const ScopedEnvironment lang ("VLM_LANG", "en");
        vlm::installTranslations();
        EXPECT_EQ (Controller::messageFor ("teapot"), "An error occurred (teapot).");
    }
    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST (ErrorMessagesTestDeathTest, TableIsBuiltOnceEvenWhenThreadsRaceForTheFirstCall)
{
    // A process of its own, where no call has built the table yet.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            std::vector<std::thread> threads;
            std::vector<juce::String> seen (8);
            for (size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back ([&, i] { seen[i] = Controller::messageFor ("unauthorized"); });
            for (auto& t : threads)
                t.join();

            const auto expected = juce::String::fromUTF8 ("Session expirée. Reconnecte-toi.");
            std::exit (std::all_of (seen.begin(), seen.end(), [&] (const juce::String& s) { return s == expected; })
                           ? 0
                           : 1);
        },
        ::testing::ExitedWithCode (0),
        "");
}
