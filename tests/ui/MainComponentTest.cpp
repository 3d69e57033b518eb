/*
 * Drives the main component through its child controls and checks what a user would meet:
 * visibility, bounds, toggles, cards and pixels. A press or a change in the controller reaches the
 * grid, which sums up its filter, section and matching product ids in a key; a refresh that leaves
 * this key and the catalogue alone keeps the cards. Tests that need products call stockUp first,
 * because the grid shows nothing before sign-in. Folder buttons follow the disk with a delay, so
 * tests wait for them after creating or deleting a folder.
 */
#include "ui/MainFixture.h"

namespace
{
using Filter = MainComponent::Filter;

/** One product with an install state of its own: not offered here, offered, installed at
    the catalogue's version, or installed at an older one. */
struct Stock
{
    const char* id;
    // Only the exact text "reaktor" puts a product in section 1; everything else, "app" included,
    // belongs to section 0.
    const char* category;
    // Ends up in `onMac`. A product that is not offered still counts as available in the grid, as
    // p-soon does under that tab.
    bool offered;
    const char* installed; // nullptr: not installed
};

// The order matters: the expected keys and card lists below follow it. Six rows fall in section 0
// and three in section 1.
const Stock stock[] = {
    { "p-soon", "plugin", false, nullptr },
    { "p-new", "plugin", true, nullptr },
    { "p-done", "plugin", true, "2.0.0" },
    { "p-old", "plugin", true, "1.0.0" },
    { "app-old", "app", true, "1.5.0" },
    { "r-soon", "reaktor", false, nullptr },
    { "r-new", "reaktor", true, nullptr },
    { "r-old", "reaktor", true, "0.9.0" },
    { "r-done", "Reaktor", true, "2.0.0" }, // not exactly "reaktor": a plugin-section product
};
} // namespace

struct MainComponentTest : public MainTest
{
    // Fills the catalogue with one product per row, all at version 2.0.0, so any lower installed
    // version is an update. The installs come before the sign-in and the catalogue, so the states
    // are settled when the cards are first built.
    void stockUp()
    {
        juce::Array<Product> products;

        for (const auto& s : stock)
        {
            Product p;
            p.id = s.id;
            p.name = s.id;
            p.category = s.category;
            p.version = "2.0.0";
            p.onMac = s.offered;
            products.add (p);

            if (s.installed != nullptr)
                installAs (s.id, s.installed);
        }

        signIn();
        setCatalogue (products);
    }

    // Returns the ids in the order asked for, not in screen order, so an expected list has to keep
    // that order too.
    juce::StringArray visibleIds (std::initializer_list<const char*> ids)
    {
        juce::StringArray on;
        for (auto* id : ids)
            if (onScreen (id))
                on.add (id);
        return on;
    }

    // Reads the toggle state of hidden buttons as well: a tab stays toggled on while the news
    // covers it.
    juce::StringArray toggledIds()
    {
        juce::StringArray on;
        for (auto* id : { "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "allTab", "installedTab", "availableTab" })
            if (button (id).getToggleState())
                on.add (id);
        return on;
    }
};

//==============================================================================
TEST_F (MainComponentTest, StartsOnTheSignInFormWithEverySignedInControlHidden)
{
    EXPECT_EQ (main.getWidth(), 1000);
    EXPECT_EQ (main.getHeight(), 680);
    EXPECT_NE (dynamic_cast<Look*> (&main.getLookAndFeel()), nullptr);

    EXPECT_FALSE (form().isCreating());
    EXPECT_EQ (grid().getFilter(), Filter::all);
    EXPECT_EQ (grid().getSection(), 0);
    EXPECT_FALSE (button ("newsButton").getToggleState());
    EXPECT_TRUE (cards().isEmpty());
    EXPECT_TRUE (folderButtons().isEmpty());
    EXPECT_FALSE (detail().isVisible());
    EXPECT_FALSE (onScreen ("productGrid"));

    // Asks for every control of both views, so a signed-in control that shows too early fails as
    // surely as a missing form field.
    EXPECT_EQ (visibleIds ({ "emailField", "passwordField", "confirmField", "newsletterToggle", "submitButton", "switchButton", "forgotButton", "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "shopButton", "supportButton", "signOutButton", "allTab", "installedTab", "availableTab" }),
               juce::StringArray ({ "emailField", "passwordField", "submitButton", "switchButton", "forgotButton" }));

    EXPECT_EQ (button ("submitButton").getButtonText(), "Se connecter");
    EXPECT_EQ (button ("switchButton").getButtonText(), utf8 ("Créer un compte"));
    EXPECT_EQ (button ("forgotButton").getButtonText(), utf8 ("Mot de passe oublié"));
    EXPECT_TRUE ((bool) button ("submitButton").getProperties()[ButtonTags::primary]);
    EXPECT_FALSE (button ("newsletterToggle").getToggleState());
    // 0x2022 is the bullet that masks both password fields; 0 means the text is shown as typed.
    EXPECT_EQ (field ("passwordField").getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (field ("confirmField").getPasswordCharacter(), (juce::juce_wchar) 0x2022);
    EXPECT_EQ (field ("emailField").getPasswordCharacter(), 0);
    EXPECT_EQ (field ("passwordField").getTextToShowWhenEmpty(), "Mot de passe");
}

TEST_F (MainComponentTest, FormShowsByModeAndSessionAndSidebarBySession)
{
    struct Case
    {
        bool signedIn, creating;
        juce::StringArray visible;
    };

    // The session outranks the form's mode: the last two rows list the same controls, although one
    // of them is in creating mode.
    const Case cases[] = {
        { false, false, { "emailField", "passwordField", "submitButton", "switchButton", "forgotButton" } },
        { false, true, { "emailField", "passwordField", "confirmField", "newsletterToggle", "submitButton", "switchButton" } },
        { true, false, { "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "shopButton", "supportButton", "signOutButton", "allTab", "installedTab", "availableTab" } },
        { true, true, { "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "shopButton", "supportButton", "signOutButton", "allTab", "installedTab", "availableTab" } },
    };

    for (const auto& c : cases)
    {
        // Writing this atomic flag notifies nobody and no rebuild is asked for, so setCreating,
        // called after it, must bring both the form and the sidebar in line.
        controller.signedIn = c.signedIn;
        form().setCreating (c.creating);

        EXPECT_EQ (visibleIds ({ "emailField", "passwordField", "confirmField", "newsletterToggle", "submitButton", "switchButton", "forgotButton", "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "shopButton", "supportButton", "signOutButton", "allTab", "installedTab", "availableTab" }),
                   c.visible)
            << "signed in " << c.signedIn << ", creating " << c.creating;
        EXPECT_EQ (onScreen ("productGrid"), c.signedIn);
    }
}

TEST_F (MainComponentTest, SwitchButtonFlipsTheModeRelabelsMovesTheButtonsAndClearsTheNotice)
{
    struct Mode
    {
        bool creating;
        const char *submit, *other;
        juce::Rectangle<int> submitBounds, switchBounds;
    };

    // The first press leaves the sign-in mode, the second returns to it. Creating pushes the
    // submit button down by 516 - 432 = 84 px to make room for the confirm field and the
    // newsletter box.
    const Mode modes[] = {
        { true, "Créer mon compte", "J'ai déjà un compte", { 340, 516, 320, 34 }, { 340, 560, 320, 30 } },
        { false, "Se connecter", "Créer un compte", { 340, 432, 320, 34 }, { 340, 476, 154, 30 } },
    };

    field ("emailField").setText ("ana@example.com");

    for (const auto& m : modes)
    {
        // Set before the press in both passes, so the empty notice checked below can only come
        // from the switch.
        controller.setNotice ("Erreur");
        click ("switchButton");

        EXPECT_EQ (form().isCreating(), m.creating);
        EXPECT_EQ (button ("submitButton").getButtonText(), utf8 (m.submit));
        EXPECT_EQ (button ("switchButton").getButtonText(), utf8 (m.other));
        EXPECT_EQ (boundsOf ("submitButton"), m.submitBounds);
        EXPECT_EQ (boundsOf ("switchButton"), m.switchBounds);
        EXPECT_TRUE (controller.notice().isEmpty());
        // What was typed has to survive the change of mode.
        EXPECT_EQ (field ("emailField").getText(), "ana@example.com");
    }

    // The two lower buttons share the 320 px of the form: 154 + 12 + 154, so this one starts at
    // 340 + 166 = 506. In creating mode the switch button has the full width to itself.
    EXPECT_EQ (boundsOf ("forgotButton"), juce::Rectangle<int> (506, 476, 154, 30));
    // Back in sign-in mode this field and the newsletter box are hidden, but their bounds can
    // still be read.
    EXPECT_EQ (boundsOf ("confirmField"), juce::Rectangle<int> (340, 426, 320, 36));
    EXPECT_EQ (boundsOf ("newsletterToggle"), juce::Rectangle<int> (340, 472, 320, 32));
}

TEST_F (MainComponentTest, NoticeIsReadableBelowTheFormInBothModesAndNeverWhenSignedIn)
{
    const auto noticeInk = [this] {
        // Text-coloured pixels below the lowest form control.
        const auto image = snapshot (main);
        // The lowest control depends on the mode: the switch button ends at 560 + 30 = 590 when
        // creating, the forgot button at 476 + 30 = 506 when signing in.
        const auto lowest = form().isCreating() ? boundsOf ("switchButton").getBottom() : boundsOf ("forgotButton").getBottom();
        return inkBounds (image, { 300, lowest + 1, 400, 680 - lowest - 1 }, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    };

    for (const bool creating : { false, true })
    {
        form().setCreating (creating);
        // In the second pass this also shows that a change of mode drops the notice left by the
        // first pass.
        EXPECT_TRUE (noticeInk().isEmpty());

        controller.setNotice (utf8 ("Les deux mots de passe ne sont pas identiques."));
        main.rebuild();
        const auto ink = noticeInk();
        EXPECT_FALSE (ink.isEmpty()) << "creating " << creating;
        EXPECT_LT (ink.getBottom(), 680);
    }

    signIn();
    // An empty catalogue keeps cards, which have text of the same colour, out of the searched
    // area.
    setCatalogue ({});
    EXPECT_TRUE (inkBounds (snapshot (main), { 224, 500, 500, 150 }, [] (juce::Colour c) { return near (c, Theme::text, 40); })
                     .isEmpty());
}

//==============================================================================
TEST_F (MainComponentTest, NavigationSetsFilterSectionNewsAndToggles)
{
    struct Step
    {
        const char* click;
        Filter filter;
        // 0 for the plug-ins, 1 for Reaktor. The updates view leaves it alone, though it lists
        // products of both sections.
        int section;
        // The news is a state of its own, not a filter: it hides the grid and the tabs, while
        // filter and section keep their values for the way back.
        bool news;
        // Listed in the order in which toggledIds asks, sidebar first and then the tabs.
        juce::StringArray toggled;
        bool tabs;
    };

    // One journey through the sidebar and the tabs; each step starts where the last ended.
    const Step journey[] = {
        { "installedTab", Filter::installed, 0, false, { "pluginsButton", "installedTab" }, true },
        { "reaktorButton", Filter::all, 1, false, { "reaktorButton", "allTab" }, true },
        { "availableTab", Filter::available, 1, false, { "reaktorButton", "availableTab" }, true },
        { "updatesButton", Filter::updates, 1, false, { "updatesButton" }, false },
        { "newsButton", Filter::updates, 1, true, { "newsButton" }, false },
        { "updatesButton", Filter::updates, 1, false, { "updatesButton" }, false },
        { "reaktorButton", Filter::all, 1, false, { "reaktorButton", "allTab" }, true },
        { "installedTab", Filter::installed, 1, false, { "reaktorButton", "installedTab" }, true },
        { "newsButton", Filter::installed, 1, true, { "newsButton", "installedTab" }, false },
        { "pluginsButton", Filter::all, 0, false, { "pluginsButton", "allTab" }, true },
    };

    signIn();

    for (const auto& step : journey)
    {
        click (step.click);
        const auto where = juce::String ("after ") + step.click;

        EXPECT_EQ (grid().getFilter(), step.filter) << where;
        EXPECT_EQ (grid().getSection(), step.section) << where;
        EXPECT_EQ (onScreen ("newsViewport"), step.news) << where;
        EXPECT_EQ (toggledIds(), step.toggled) << where;
        EXPECT_EQ (onScreen ("allTab"), step.tabs) << where;
        EXPECT_EQ (onScreen ("productGrid"), ! step.news) << where;
    }
}

TEST_F (MainComponentTest, MatchesByFilterAndSection)
{
    struct Case
    {
        std::vector<const char*> clicks;
        // One digit for the filter, one for the section, a colon, then every id followed by a bar:
        // "21:r-soon|r-new|" is available (2) in section 1.
        const char* key;
    };

    // A section button resets the filter to all, so each row starts with one and does not depend
    // on the row before. Updates come from both sections, which is why keys 31 and 30 list the
    // same ids, and news changes nothing in the key.
    const Case cases[] = {
        { { "pluginsButton" }, "00:p-soon|p-new|p-done|p-old|app-old|r-done|" },
        { { "pluginsButton", "installedTab" }, "10:p-done|p-old|app-old|r-done|" },
        { { "pluginsButton", "availableTab" }, "20:p-soon|p-new|" },
        { { "reaktorButton" }, "01:r-soon|r-new|r-old|" },
        { { "reaktorButton", "installedTab" }, "11:r-old|" },
        { { "reaktorButton", "availableTab" }, "21:r-soon|r-new|" },
        { { "reaktorButton", "updatesButton" }, "31:p-old|app-old|r-old|" },
        { { "pluginsButton", "updatesButton" }, "30:p-old|app-old|r-old|" },
        { { "reaktorButton", "newsButton" }, "01:r-soon|r-new|r-old|" },
    };

    stockUp();

    for (const auto& c : cases)
    {
        for (auto* id : c.clicks)
            click (id);

        EXPECT_EQ (grid().getKey(), c.key);

        // The key lists the cards' ids after the colon, in catalogue order.
        auto expected = juce::StringArray::fromTokens (juce::String (c.key).fromFirstOccurrenceOf (":", false, false), "|", "");
        // The bar after the last id may leave an empty token, which cardIds would never contain.
        expected.removeEmptyStrings();
        EXPECT_EQ (cardIds(), expected) << c.key;

        // Goes through the whole catalogue, so products that must stay out are checked as well as
        // those shown.
        for (const auto& p : controller.getProducts())
            EXPECT_EQ (grid().matches (p), expected.contains (p.id)) << c.key << " " << p.id;
    }
}

TEST_F (MainComponentTest, CardsSurviveRefreshesUntilTheKeyChanges)
{
    stockUp();
    ASSERT_EQ (cards().size(), 6);

    // Safe pointers tell a kept card from a new one at a recycled address.
    std::vector<juce::Component::SafePointer<ProductCard>> before;
    const auto remember = [&] {
        before.clear();
        for (auto* card : cards())
            before.emplace_back (card);
    };
    // True when the count is unchanged and each place still holds the same live object; a deleted
    // card turns its safe pointer null.
    const auto kept = [&] {
        const auto now = cards();
        bool all = now.size() == (int) before.size();
        for (size_t i = 0; i < before.size(); ++i)
            all = all && before[i] != nullptr && before[i] == now[(int) i];
        return all;
    };
    // Stricter than the opposite of `kept`: a single surviving card is enough to fail.
    const auto allGone = [&] {
        for (auto& card : before)
            if (card != nullptr)
                return false;
        return true;
    };

    remember();
    // Calls the listener directly, so the refreshes happen here and now instead of waiting for
    // messages to be delivered.
    for (int i = 0; i < 3; ++i)
        main.changeListenerCallback (&controller);
    EXPECT_TRUE (kept());

    // An install that keeps the product in "Tous" keeps the card.
    installAs ("p-new", "2.0.0");
    main.rebuild();
    EXPECT_TRUE (kept());

    // Pressing a tab always builds the grid afresh, even with the same content.
    click ("allTab");
    EXPECT_TRUE (allGone());
    EXPECT_EQ (cards().size(), 6);

    remember();
    click ("installedTab");
    // p-new is in the list because of the install above; the stock alone gives four ids under this
    // tab.
    EXPECT_EQ (grid().getKey(), "10:p-new|p-done|p-old|app-old|r-done|");
    EXPECT_TRUE (allGone());

    // A catalogue change rebuilds too.
    remember();
    auto products = controller.getProducts();
    products.remove (2); // p-done
    setCatalogue (products);
    EXPECT_EQ (cardIds(), juce::StringArray ({ "p-new", "p-old", "app-old", "r-done" }));
    EXPECT_TRUE (allGone());
}

TEST_F (MainComponentTest, NewVersionUnderTheSameIdReachesTheCardsAndOffersTheUpdate)
{
    stockUp();
    const auto shown = cardIds();
    const auto index = shown.indexOf ("p-done");
    // Stops the test before a missing card, index -1, is used to reach into the list.
    ASSERT_GE (index, 0);
    EXPECT_EQ (controller.installState (cards()[index]->getProduct()), InstallState::installed);

    // The maker raises the version: the key (ids only) stays, the cards must not.
    auto products = controller.getProducts();
    for (auto& p : products)
        if (p.id == "p-done")
            p.version = "2.1.0";
    setCatalogue (products);

    EXPECT_EQ (cardIds(), shown);
    // The index found earlier still fits, because the order of the ids was just shown to be
    // unchanged.
    EXPECT_EQ (cards()[index]->getProduct().version, "2.1.0");
    // The install is still the 2.0.0 from the stock, so a catalogue at 2.1.0 turns the state from
    // installed to update available.
    EXPECT_EQ (controller.installState (cards()[index]->getProduct()), InstallState::updateAvailable);
}

TEST_F (MainComponentTest, GridLaysCardsInTwoColumnsAndFitsTheViewport)
{
    stockUp();
    ASSERT_EQ (cards().size(), 6);

    auto& scroller = viewport ("gridViewport");
    // 96 + 554 = 650, which is where the 30 px folder row begins in a window 680 high.
    EXPECT_EQ (boundsOf (scroller), juce::Rectangle<int> (200, 96, 800, 554));

    // The gaps are 12 px both ways: the second column starts at 24 + 300 + 12 = 336, and rows are
    // 278 + 12 = 290 apart.
    const juce::Rectangle<int> expected[] = { { 24, 16, 300, 278 }, { 336, 16, 300, 278 }, { 24, 306, 300, 278 }, { 336, 306, 300, 278 }, { 24, 596, 300, 278 }, { 336, 596, 300, 278 } };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (cards()[i]->getBounds(), expected[i]) << i;

    auto* content = scroller.getViewedComponent();
    // The content leaves room for the vertical scroll bar, otherwise the width would overflow and
    // bring up a horizontal one.
    const auto avail = 800 - scroller.getScrollBarThickness();
    EXPECT_EQ (content->getWidth(), avail);
    // Three rows give 902. The last one starts at 16 + 2 * 290 = 596 and ends at 874, which leaves
    // 28 px below it; 902 exceeds the 554 in view, hence the scroll bar.
    EXPECT_EQ (content->getHeight(), 2 * 290 + 322);
    EXPECT_TRUE (scroller.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (scroller.getHorizontalScrollBar().isVisible());

    click ("reaktorButton");
    click ("installedTab");
    ASSERT_EQ (cards().size(), 1);
    // By the same sum a single row needs just 322, so the content is raised to the viewport's
    // height.
    EXPECT_EQ (content->getHeight(), 554);

    // Nothing at all: the grid is as tall as the viewport, so no scroll bar.
    setCatalogue ({});
    EXPECT_TRUE (cards().isEmpty());
    EXPECT_EQ (content->getHeight(), 554);
    EXPECT_FALSE (scroller.getVerticalScrollBar().isVisible());
}

TEST_F (MainComponentTest, CardOpensTheDetailPanelAndItsCloseHidesIt)
{
    stockUp();
    // The second card in catalogue order, p-new, as p-soon comes first.
    auto* card = cards()[1];
    ASSERT_NE (card, nullptr);
    ASSERT_TRUE (card->onOpen != nullptr);

    card->onOpen (card->getProduct());
    auto& panel = detail();
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getProduct().id, "p-new");
    // Flush with the right edge, 1000 - 440 = 560, and from below the 44 px header to the bottom:
    // 44 + 636 = 680.
    EXPECT_EQ (boundsOf (panel), juce::Rectangle<int> (560, 44, 440, 636));

    // Refreshes come at any time, so one must not close a panel the user has open.
    main.rebuild();
    EXPECT_TRUE (panel.isVisible());
    panel.onClose();
    EXPECT_FALSE (panel.isVisible());
}

TEST_F (MainComponentTest, SigningOutShowsTheFormClosesThePanelAndKeepsTheView)
{
    stockUp();
    click ("reaktorButton");
    click ("availableTab");
    cards()[0]->onOpen (cards()[0]->getProduct());

    // The ensembles section names the ensembles folder alone.
    tmp.root.getChildFile ("system/vst3").createDirectory();
    // Both folders exist now, but section 1 may list just this one. The count alone would not tell
    // which it is, so the button's text is checked too.
    tmp.root.getChildFile ("documents/Native Instruments/Reaktor 6/Ensembles").createDirectory();
    ASSERT_TRUE (waitUntil ([this] { return folderButtons().size() == 1; }));
    EXPECT_TRUE (folderButtons()[0]->getButtonText().endsWith ("Ensembles"));

    click ("signOutButton");

    EXPECT_FALSE (controller.signedIn.load());
    EXPECT_TRUE (onScreen ("emailField"));
    EXPECT_FALSE (onScreen ("productGrid"));
    EXPECT_FALSE (onScreen ("availableTab"));
    EXPECT_FALSE (detail().isVisible());
    EXPECT_TRUE (folderButtons().isEmpty());

    // Signing in again must bring back the section and filter chosen before signing out, not the
    // starting view.
    signIn();
    EXPECT_EQ (grid().getSection(), 1);
    EXPECT_EQ (grid().getFilter(), Filter::available);
    // No wait is needed this time: the folder is already known, so its button returns with the
    // session.
    EXPECT_EQ (folderButtons().size(), 1);
}

//==============================================================================
TEST_F (MainComponentTest, FolderButtonsFollowTheFoldersOnDisk)
{
    const auto vst3 = tmp.root.getChildFile ("system/vst3");
    const auto apps = tmp.root.getChildFile ("system/opt/Velmora");
    const auto font = Theme::font (10.0f, false);
    // The text width is cut to a whole number, as the expected bounds below are; a button adds 20
    // px to it.
    const auto width = [&] (const juce::File& f) { return (int) font.getStringWidthFloat (f.getFullPathName()); };

    signIn();
    EXPECT_TRUE (folderButtons().isEmpty());

    // Folders made by someone else show once the controller's periodic look at the disk saw them.
    apps.createDirectory();
    ASSERT_TRUE (waitUntil ([this] { return folderButtons().size() == 1; }));

    vst3.createDirectory();
    ASSERT_TRUE (waitUntil ([this] { return folderButtons().size() == 2; }));
    const auto buttons = folderButtons();

    // In the installer's order, whatever order they appeared in.
    EXPECT_EQ (buttons[0]->getButtonText(), vst3.getFullPathName());
    EXPECT_EQ (buttons[0]->getTooltip(), vst3.getFullPathName());
    EXPECT_EQ (buttons[1]->getButtonText(), apps.getFullPathName());
    EXPECT_EQ (boundsOf (*buttons[0]), juce::Rectangle<int> (314, 650, width (vst3) + 20, 30));
    // The 28 is the first button's 20 px of padding plus a gap of 8.
    EXPECT_EQ (boundsOf (*buttons[1]), juce::Rectangle<int> (314 + width (vst3) + 28, 650, width (apps) + 20, 30));
    EXPECT_TRUE ((bool) buttons[0]->getProperties()[ButtonTags::flat]);
    EXPECT_EQ ((int) buttons[0]->getProperties()[ButtonTags::size], 10);
    // The buttons sit in a bar that is a direct child of the main component, so the bar's place
    // among the children decides what covers them.
    EXPECT_EQ (buttons[0]->getParentComponent(), &child ("folderBar"));
    EXPECT_EQ (child ("folderBar").getParentComponent(), &main);
    EXPECT_TRUE (shownWithin (main, *buttons[0]));

    // A refresh with the same folders keeps the very buttons, so a press spanning a tick counts.
    const juce::Component::SafePointer<juce::TextButton> first (buttons[0]);
    main.rebuild();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (folderButtons()[0], first.getComponent());

    vst3.deleteRecursively();
    ASSERT_TRUE (waitUntil ([this] { return folderButtons().size() == 1; }));
    EXPECT_EQ (folderButtons()[0]->getButtonText(), apps.getFullPathName());
    // The remaining button moves up to the start of the row instead of keeping its old place.
    EXPECT_EQ (boundsOf (*folderButtons()[0]).getX(), 314);
}

TEST_F (MainComponentTest, FolderButtonsStayBehindAnOpenDetailPanel)
{
    stockUp();
    cards()[0]->onOpen (cards()[0]->getProduct());
    // Created after the panel has opened, so the button is added while the panel already lies over
    // that area.
    tmp.root.getChildFile ("system/vst3").createDirectory();

    ASSERT_TRUE (waitUntil ([this] { return folderButtons().size() == 1; }));
    // Children are painted in index order, so a lower index means further behind.
    EXPECT_LT (main.getIndexOfChildComponent (&child ("folderBar")), main.getIndexOfChildComponent (&detail()));
}

//==============================================================================
TEST_F (MainComponentTest, EmptyGridSaysWhetherTheCatalogueOrTheFilterIsEmpty)
{
    const auto rendered = [this] (const juce::String& text) {
        // The text alone on the background, as the grid's empty area should show it.
        auto expected = canvas (1000, 680, Theme::bg);
        juce::Graphics g (expected);
        g.setColour (Theme::dim);
        g.setFont (Theme::font (10.0f, false));
        // Centred in 584 px, the area down to the window's edge, not in the 554 compared: the
        // text's middle is at 96 + 292 = 388 and not at 373.
        g.drawText (text, 200, 96, 800, 584, juce::Justification::centred, true);
        return expected.getClippedImage ({ 200, 96, 800, 554 });
    };

    const auto shown = [this] { return snapshot (main).getClippedImage ({ 200, 96, 800, 554 }); };

    signIn();
    setCatalogue ({});
    // The whole area is compared, so a stray card or scroll bar would fail as much as a wrong
    // text.
    EXPECT_TRUE (sameImages (shown(), rendered ("Aucun produit pour le moment.")));

    setCatalogue ({ demoProduct ("quilon") });
    // The catalogue now has a product, but none in this section, so the message must blame the
    // filter and not the catalogue.
    click ("reaktorButton");
    EXPECT_TRUE (sameImages (shown(), rendered (utf8 ("Rien à afficher ici."))));

    click ("pluginsButton");
    // With a card on screen the images must differ, which also proves that the comparison is able
    // to fail.
    EXPECT_FALSE (sameImages (shown(), rendered (utf8 ("Rien à afficher ici."))));
}

TEST_F (MainComponentTest, HeaderClosesFromTheCloseBoxAndDragsElsewhere)
{
    using Hit = MainComponent::HeaderHit;

    struct Case
    {
        int x, y;
        Hit hit;
    };

    // The close box is 44 px wide, so it starts at 1000 - 44 = 956: x = 955 still drags. The
    // header is 44 px high, so y = 43 is its last row and y = 44 hits nothing.
    const Case cases[] = {
        { 0, 0, Hit::drag },
        { 500, 43, Hit::drag },
        { 955, 20, Hit::drag },
        { 956, 0, Hit::close },
        { 999, 43, Hit::close },
        { 970, 44, Hit::none },
        { 500, 300, Hit::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MainComponent::headerHitAt ({ c.x, c.y }, 1000), c.hit) << c.x << ", " << c.y;
}

TEST_F (MainComponentTest, TypedTextStartsWhereThePlaceholderDoes)
{
    auto& email = field ("emailField");
    const auto ink = [&] {
        // Leaves out 4 px at each side, so the field's rounded corners are not taken for text.
        return inkBounds (snapshot (email), email.getLocalBounds().reduced (4), [] (juce::Colour c) { return ! near (c, Theme::field, 12); });
    };

    const auto placeholder = ink();
    email.setText ("E-mail");
    const auto typed = ink();

    // An unpainted placeholder would give an empty rectangle, and the comparisons below would then
    // say nothing about alignment.
    ASSERT_FALSE (placeholder.isEmpty());
    EXPECT_NEAR (typed.getX(), placeholder.getX(), 1);
    EXPECT_NEAR (typed.getCentreY(), placeholder.getCentreY(), 1);
    EXPECT_NEAR (typed.getX(), 12, 2);
    EXPECT_NEAR (typed.getCentreY(), email.getHeight() / 2, 2);
}
