#include "ui/MainFixture.h"

namespace
{
// These tests find text by its colour. The tolerance lets pixels blended at the edges of letters
// count too.
bool isText (juce::Colour c) { return near (c, Theme::text, 40); }
bool isDim (juce::Colour c) { return near (c, Theme::dim, 30); }
bool isFaint (juce::Colour c) { return near (c, Theme::faint, 20); }

// One item with everything, one with only a title and a date, and one with a title too long for
// its line, a link that is not https and a date of 0.
juce::var someNews()
{
    // 38 characters repeated six times make 228, far more than a card 800 pixels wide can show on
    // one line.
    const juce::String longTitle = juce::String::repeatedString ("Un titre bien trop long pour sa ligne ", 6);
    return juce::Array<juce::var> {
        ServiceStub::newsItem ("Quilon Extra 2.0", "Trois machines, un pleurage réglable et un souffle que vous dosez.", "https://velmora.com/quilon", 1700000000),
        ServiceStub::newsItem ("Fenwy", "", "", 1690000000),
        ServiceStub::newsItem (longTitle.toRawUTF8(), "Corps.", "ftp://velmora.com/x", 0),
    };
}
} // namespace

struct NewsViewTest : public StubHolder,
                      public ::testing::Test
{
    NewsViewTest() : StubHolder (someNews())
    {
        // Drops any translation a former test left behind, so the view shows its French texts.
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        view.setSize (800, 624);
        controller.reloadCatalog();
        // EXPECT is used because ASSERT returns from the function it is in, which a constructor
        // does not allow.
        EXPECT_TRUE (waitUntil ([this] { return controller.activeTasks == 0 && controller.getNews().size() == 3; }));
    }

    /** The ink of a colour inside one row's card, in the view's coordinates. */
    template <typename Test>
    juce::Rectangle<int> inkInRow (int row, juce::Rectangle<int> inCard, Test test)
    {
        const auto top = 8 + 108 * row;
        // The area is given relative to the card and moved down to its row: for row 2 by 8 + 216 =
        // 224. A new snapshot is taken at each call, so the result shows the view's present state.
        return inkBounds (snapshot (view), inCard.translated (0, top), test);
    }

    const OwnHome home;
    const ScopedEnvironment service { "VLM_API", stub.base().c_str() };
    TempFolder tmp;
    MemoryCredentialStore credentials;
    Controller controller { interfaceEnvironment (tmp.root, credentials) };
    NewsView view { controller };
};

TEST_F (NewsViewTest, DrawsOneCardPerItemWithTheLinkLineOnlyForLinks)
{
    EXPECT_FALSE (view.isOpaque());

    const auto image = snapshot (view);
    for (int row = 0; row < 3; ++row)
    {
        const auto top = 8 + 108 * row;
        EXPECT_TRUE (near (image.getPixelAt (30, top + 48), Theme::card)) << row;
        EXPECT_EQ (image.getPixelAt (30, top + 100).getAlpha(), 0) << row; // the gap shows what is behind
    }

    const juce::Rectangle<int> linkLine (42, 70, 200, 18);
    EXPECT_FALSE (inkInRow (0, linkLine, isText).isEmpty());
    EXPECT_TRUE (inkInRow (1, linkLine, isText).isEmpty());
    EXPECT_FALSE (inkInRow (2, linkLine, isText).isEmpty()); // shown even when it will not open

    // An empty body leaves the card empty below the title and the date.
    EXPECT_FALSE (inkInRow (0, { 42, 38, 716, 40 }, isDim).isEmpty());
    // Here any pixel unlike the card counts, whatever its colour, so a stray line of any kind
    // would be found.
    EXPECT_TRUE (inkInRow (1, { 40, 36, 720, 56 }, [] (juce::Colour c) { return ! near (c, Theme::card); })
                     .isEmpty());

    // Every item has its date at the right end.
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE (inkInRow (row, { 658, 12, 100, 22 }, isFaint).isEmpty()) << row;
}

TEST_F (NewsViewTest, LongTitlesStopShortOfTheDateColumn)
{
    // The search covers the line nearly to the card's right end, so a title running under the date
    // would be seen. It must end by 800 - 166 = 634.
    const auto title = inkInRow (2, { 24, 12, 752, 22 }, isText);
    ASSERT_FALSE (title.isEmpty());
    EXPECT_LE (title.getRight(), 800 - 166);
}

TEST_F (NewsViewTest, TheKeyboardChoosesAnItemAndOpensOnlyItsSecureLink)
{
    juce::StringArray opened;
    // Links leave the view through this callback, so the test records them and no browser opens.
    view.onOpenLink = [&] (const juce::String& url) { opened.add (url); };

    // Entering the list (focus) chooses the first item; Up and Down stay within the list.
    view.focusGained (juce::Component::focusChangedByTabKey);
    EXPECT_EQ (view.getSelectedRow(), 0);
    // Up on the first item is still reported as handled, although the selection does not move.
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (view.getSelectedRow(), 0);

    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (opened, juce::StringArray { "https://velmora.com/quilon" });

    // The second item has no link, the third one that does not open: nothing more opens.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    }
    EXPECT_EQ (view.getSelectedRow(), 2);
    EXPECT_EQ (opened.size(), 1);
}
