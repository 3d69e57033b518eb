// Getting around the window: sections that start at the top, and the keyboard's path
// through the window.

#include "ui/MainFixture.h"

// Signs in and shows a catalogue of 24 products, long enough to scroll, from which the tests read
// fixed card places.
struct NavigationTest : public MainTest
{
    NavigationTest()
    {
        juce::Array<Product> products;
        for (int i = 0; i < 24; ++i)
        {
            Product p;
            p.id = "p" + juce::String (i);
            p.name = p.id;
            p.version = "1.0";
            p.onMac = true;
            // Even numbers are plugins and odd ones Reaktor, so the plugin section holds twelve
            // cards, p0, p2 and so on up to p22.
            p.category = i % 2 == 0 ? "plugin" : "reaktor";
            products.add (p);
        }
        signIn();
        setCatalogue (products);
    }
};

TEST_F (NavigationTest, EachSectionAndFilterStartsAtTheTop)
{
    auto& cardArea = viewport ("gridViewport");
    auto& newsArea = viewport ("newsViewport");

    // The plugins come back before the tabs are pressed, so each press moves to another section or
    // filter than the one before.
    for (const auto* id : { "reaktorButton", "pluginsButton", "updatesButton", "pluginsButton", "availableTab", "allTab" })
    {
        // Pushed down again before each press: the press before left the position at 0, and the
        // check would then pass without any reset.
        cardArea.setViewPosition (0, 400);
        newsArea.setViewPosition (0, 400);
        click (id);
        EXPECT_EQ (cardArea.getViewPositionY(), 0) << id;
        EXPECT_EQ (newsArea.getViewPositionY(), 0) << id;
    }
}

TEST_F (NavigationTest, TabGoesThroughSidebarSearchTabsCardsAndTheirButtonsThenFoldersAndPanelAndItsClose)
{
    // The folder has to exist before the reload and the window is rebuilt after it, so that the
    // folder row has its button when the order is read.
    tmp.root.getChildFile ("system/vst3").createDirectory();
    controller.reloadInstalled();
    main.rebuild();
    // The traverser passes over hidden components, so the panel must be open for it and its
    // buttons to be in the list.
    cards()[0]->onOpen (cards()[0]->getProduct());
    auto* panel = &detail();

    juce::StringArray order;
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (&main))
    {
        // Cards and the panel are recognised before the component ID is looked at, so they get the
        // labels expected below whether or not they carry an ID. Whatever fits no case becomes
        // "other", which the expected list lacks, so an unforeseen stop fails the test.
        if (auto* card = dynamic_cast<ProductCard*> (c))
            order.add ("card " + card->getProduct().id);
        else if (c == panel)
            order.add ("panel");
        else if (c->getComponentID().isNotEmpty())
            order.add (c->getComponentID());
        else if (auto* b2 = dynamic_cast<juce::Button*> (c))
            order.add (dynamic_cast<ProductCard*> (b2->getParentComponent()) != nullptr ? "card button"
                       : b2->getParentComponent() == panel                              ? "panel button"
                                                                                        : "folder " + b2->getButtonText());
        else
            order.add ("other");
    }

    juce::StringArray expected { "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "shopButton", "supportButton", "signOutButton", "searchField", "allTab", "installedTab", "availableTab" };
    // Each card is followed by its own button before the next card: p0, button, p2, button, up to
    // p22.
    for (int i = 0; i < 12; ++i)
        expected.addArray ({ "card p" + juce::String (i * 2), "card button" });
    expected.add ("folder " + tmp.root.getChildFile ("system/vst3").getFullPathName());
    expected.addArray ({ "panel", "panel button", "closeButton" });

    // Joined into one string, so that a failure prints both orders whole.
    EXPECT_EQ (order.joinIntoString (" | "), expected.joinIntoString (" | "));
}

TEST_F (NavigationTest, ReturnOrSpaceOnACardOpensItsPanel)
{
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        // Hidden again for each key, or the panel opened by Return would let Space pass without
        // doing anything.
        detail().setVisible (false);
        EXPECT_TRUE (cards()[1]->keyPressed (juce::KeyPress (key)));
        EXPECT_TRUE (detail().isVisible());
        EXPECT_EQ (detail().getProduct().id, "p2");
    }
}

TEST_F (NavigationTest, FolderButtonsShowTheirPathAsATooltip)
{
    const auto folder = tmp.root.getChildFile ("system/vst3");
    folder.createDirectory();
    controller.reloadInstalled();
    main.rebuild();
    ASSERT_EQ (folderButtons().size(), 1);

    // The pointer enters the button: a tooltip window appears in the main window (JUCE's
    // tooltip window asks the component under the pointer for its tip; without one no tooltip
    // ever shows). The pointer leaves, and the window with its timer goes. The row listens to
    // its buttons' pointer events.
    auto& button = *folderButtons()[0];
    auto& row = child ("folderBar");
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The event names the button as its component, as a listener would receive it, and is handed
    // to the row directly because no real pointer moves here.
    const juce::MouseEvent over (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, {}, now, 0, false);
    // Searched anew at each call, since the tooltip window is created and deleted between the
    // checks.
    const auto tooltipWindows = [this] { return findAllOfType<juce::TooltipWindow> (main); };

    EXPECT_TRUE (tooltipWindows().isEmpty());
    row.mouseEnter (over);
    ASSERT_EQ (tooltipWindows().size(), 1);
    EXPECT_EQ (tooltipWindows()[0]->getParentComponent(), &main);
    EXPECT_EQ (button.getTooltip(), folder.getFullPathName());

    row.mouseExit (over);
    EXPECT_TRUE (tooltipWindows().isEmpty());
}

TEST_F (NavigationTest, TheWindowHandsTheKeyboardToTheEmailFieldOrTheSelectedSection)
{
    // What a window gaining the keyboard focuses when nothing in it had the focus yet.
    EXPECT_EQ (juce::KeyboardFocusTraverser().getDefaultComponent (&main), &child ("pluginsButton"));

    click ("signOutButton");
    EXPECT_EQ (juce::KeyboardFocusTraverser().getDefaultComponent (&main), &child ("emailField"));
}
