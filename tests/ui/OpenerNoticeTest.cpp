#include "core/Settings.h"
#include "core/Translations.h"
#include "ui/MainFixture.h"
#include "ui/StandInOpener.h"

struct OpenerNoticeTest : public MainTest
{
    StandInOpener standIn;

    juce::Rectangle<int> headerNoticeInk()
    {
        return inkBounds (snapshot (main), { 600, 0, 360, 44 }, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    }

    /** Whether the header, between the search field and the close box, shows this notice
        alone at its right end. */
    bool headerShows (const juce::String& notice)
    {
        auto expected = canvas (1000, 44, Theme::header);
        {
            juce::Graphics g (expected);
            g.setColour (Theme::text);
            g.setFont (Theme::font (10.0f, false));
            g.drawText (notice, 660, 12, 300, 30, juce::Justification::centredRight, true);
        }

        const auto left = boundsOf ("searchField").getRight() + 1;
        const juce::Rectangle<int> area { left, 0, 956 - left, 44 };
        return sameImages (snapshot (main).getClippedImage (area), expected.getClippedImage (area));
    }
};

TEST_F (OpenerNoticeTest, FailuresShowInTheHeaderInTheInterfaceLanguage)
{
    signIn();
    standIn.install (3);
    EXPECT_TRUE (headerNoticeInk().isEmpty());

    click ("shopButton");
    ASSERT_TRUE (waitUntil ([&] { return ! headerNoticeInk().isEmpty(); }));
    EXPECT_TRUE (headerShows ("Impossible d'ouvrir l'adresse."));
    EXPECT_GT (headerNoticeInk().getX(), boundsOf ("searchField").getRight()) << "the search field moved aside";
    EXPECT_EQ (standIn.recorded(), vlm::settings::shopAddress);
    EXPECT_FALSE (headerNoticeInk().isEmpty());
    EXPECT_EQ (zombieChildren(), 0);

    // A folder: the controller's reveal goes through the same opener.
    ASSERT_TRUE (controller.showFolder != nullptr);
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor ("de"), false));
    controller.showFolder (standIn.tmp.root);
    EXPECT_TRUE (headerNoticeInk().isEmpty()) << "a new attempt clears the last notice";
    ASSERT_TRUE (waitUntil ([&] { return ! headerNoticeInk().isEmpty(); }));
    EXPECT_TRUE (headerShows (utf8 ("Der Ordner konnte nicht geöffnet werden.")));
    EXPECT_EQ (standIn.recorded(), standIn.tmp.root.getFullPathName());
}

TEST_F (OpenerNoticeTest, SuccessesShowNothingAndEveryEntryPointUsesTheOpener)
{
    signIn();
    standIn.install (0);

    const auto opens = [&] (const juce::String& target) {
        return waitUntil ([&] { return standIn.recorded() == target && zombieChildren() == 0; });
    };

    click ("supportButton");
    EXPECT_TRUE (opens ("mailto:" + juce::String (vlm::settings::supportEmail)));

    auto* news = &part<NewsView> ("newsView");
    ASSERT_TRUE (news->onOpenLink != nullptr);
    news->onOpenLink ("https://velmora.example/news/1");
    EXPECT_TRUE (opens ("https://velmora.example/news/1"));

    pumpMessages (100);
    EXPECT_TRUE (headerNoticeInk().isEmpty());
}
