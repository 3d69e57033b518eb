#include "ui/MainFixture.h"

// Off screen no control can hold the keyboard focus, so these tests call the main component's
// key handling directly; the keyboard end-to-end pass presses the keys in a real window.

struct PanelKeysTest : public MainTest
{
    PanelKeysTest()
    {
        signIn();
        setCatalogue (demoCatalogue());
    }
};

TEST_F (PanelKeysTest, EscapeClosesTheOpenPanelFromAnywhereThenEmptiesTheSearch)
{
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);

    // The key reaches the window from the sidebar, the tabs or a card, none of which uses it.
    grid().onCardOpened (cards()[0]->getProduct());
    ASSERT_TRUE (detail().isVisible());
    EXPECT_FALSE (child ("pluginsButton").keyPressed (escape));
    EXPECT_TRUE (main.keyPressed (escape));
    EXPECT_FALSE (detail().isVisible());

    // With a query and the panel open: the panel first, then the query.
    field ("searchField").setText ("zzz");
    grid().onCardOpened (demoProduct ("quilon"));
    EXPECT_TRUE (main.keyPressed (escape));
    EXPECT_FALSE (detail().isVisible());
    EXPECT_EQ (field ("searchField").getText(), "zzz");
    EXPECT_TRUE (main.keyPressed (escape));
    EXPECT_TRUE (field ("searchField").isEmpty());
    EXPECT_FALSE (main.keyPressed (escape)) << "nothing left for Escape to do";
}

TEST_F (PanelKeysTest, EscapeInTheSearchFieldEmptiesItThenLeavesItAndClosesThePanel)
{
    const auto escape = juce::KeyPress (juce::KeyPress::escapeKey);
    auto& search = part<SearchField> ("searchField");

    // With the caret in a text field the window leaves Escape to the field (it may be editing),
    // so the field itself must use it: off screen nothing holds the caret, so the field is
    // asked alone.
    const auto pressInSearch = [&] { return search.keyPressed (escape); };

    // A query typed with the panel open: the first Escape empties the field, the panel stays;
    // the second, in the empty field, closes the panel; and again and again, with or without
    // a panel, the field does not keep the key.
    grid().onCardOpened (demoProduct ("quilon"));
    search.setText ("zzz");
    EXPECT_TRUE (pressInSearch());
    EXPECT_TRUE (search.isEmpty());
    EXPECT_TRUE (detail().isVisible());

    EXPECT_TRUE (pressInSearch());
    EXPECT_FALSE (detail().isVisible());

    for (int i = 0; i < 3; ++i)
    {
        grid().onCardOpened (demoProduct ("orsa"));
        EXPECT_TRUE (pressInSearch());
        EXPECT_FALSE (detail().isVisible()) << i;
    }
}
