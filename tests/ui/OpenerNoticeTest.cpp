#include "core/Settings.h"
#include "core/Translations.h"
#include "ui/MainFixture.h"
#include "ui/StandInOpener.h"

struct OpenerNoticeTest : public MainTest
{
    StandInOpener standIn;

    /** Text ink on the notice line, right of the tabs. */
    juce::Rectangle<int> noticeInk()
    {
        return inkBounds (snapshot (main), noticeLine, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    }

    /** Text ink in the header between the search field and the close box. */
    juce::Rectangle<int> headerInk()
    {
        const auto left = boundsOf ("searchField").getRight() + 1;
        return inkBounds (snapshot (main), { left, 0, 956 - left, 44 }, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    }

    /** Whether the notice line shows this notice alone. */
    bool noticeShows (const juce::String& notice)
    {
        // Ink alone tells that some text is there; comparing the pixels with a line drawn for this
        // notice also tells which text.
        return sameImages (snapshot (main).getClippedImage (noticeLine), noticeLineShowing (notice).getClippedImage (noticeLine));
    }

    const juce::Rectangle<int> noticeLine { 512, 44, 488, 50 };
};

TEST_F (OpenerNoticeTest, FailuresShowOnTheNoticeLineInTheInterfaceLanguage)
{
    signIn();
    standIn.install (3);
    EXPECT_TRUE (noticeInk().isEmpty());
    const auto searchPlace = boundsOf ("searchField");

    click ("shopButton");
    ASSERT_TRUE (waitUntil ([&] { return ! noticeInk().isEmpty(); }));
    EXPECT_TRUE (noticeShows ("Impossible d'ouvrir l'adresse."));
    EXPECT_TRUE (headerInk().isEmpty()) << "the title row keeps its places";
    EXPECT_EQ (boundsOf ("searchField"), searchPlace) << "the search field stays in its place";
    EXPECT_EQ (standIn.recorded(), vlm::settings::shopAddress);
    EXPECT_FALSE (noticeInk().isEmpty());
    // The opener runs as a child process, which would stay behind as a zombie if nobody collected
    // its exit status.
    EXPECT_EQ (zombieChildren(), 0);

    // A folder: the controller's reveal goes through the same opener.
    ASSERT_TRUE (controller.showFolder != nullptr);
    // The language changes without a rebuild, so the notice has to be translated when it is shown.
    // JUCE takes ownership of the new mappings.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor ("de"), false));
    controller.showFolder (standIn.tmp.root);
    // Checked before any messages run; the wait below can then end only with the new notice.
    EXPECT_TRUE (noticeInk().isEmpty()) << "a new attempt clears the last notice";
    ASSERT_TRUE (waitUntil ([&] { return ! noticeInk().isEmpty(); }));
    EXPECT_TRUE (noticeShows (utf8 ("Der Ordner konnte nicht geöffnet werden.")));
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

    // An absence cannot be waited for, so a late notice gets 100 ms to appear.
    pumpMessages (100);
    EXPECT_TRUE (noticeInk().isEmpty());
}
