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
