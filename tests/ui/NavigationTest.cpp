// Getting around the window: labels that fit, the news badge beside its label, scrolling
// news, sections that start at the top, and the keyboard's path through the window.

#include "core/Translations.h"
#include "ui/MainFixture.h"

namespace
{
// The French texts double as the lookup keys for the other languages, so a label changed in the
// window has to change here too for its width to be measured.
const char* const sidebarLabels[] = { "Plugins", "Mises à jour", "Nouveautés", "Ensembles Reaktor", "Boutique", "Support", "Se déconnecter" };

// Gives the text a person sees in a language: French comes back as written, the others go through
// their translation table.
juce::String inLanguage (const char* code, const char* french)
{
    if (juce::String (code) == "fr")
        return utf8 (french);
    // The second argument makes the lookup case-sensitive. A key with no translation comes back
    // unchanged, so a gap in a table means the French text is measured instead.
    const juce::LocalisedStrings mappings (vlm::translationMappingsFor (code), false);
    return mappings.translate (utf8 (french));
}

/** A sidebar entry as the window makes it, drawn by the window's look. */
juce::Image drawEntry (const juce::String& label, bool lit, const juce::var& badge)
{
    Look look;
    juce::TextButton entry (label);
    entry.getProperties().set (ButtonTags::flat, true);
    entry.getProperties().set (ButtonTags::left, true);
    entry.getProperties().set (ButtonTags::icon, "news");
    entry.getProperties().set (ButtonTags::size, 12);
    // A void badge leaves the property unset, which is how the tests ask for the same entry
    // without a badge.
    if (! badge.isVoid())
        entry.getProperties().set (ButtonTags::badge, badge);
    entry.setBounds (0, 0, 168, 30);

    juce::Image image (juce::Image::RGB, 168, 30, true);
    juce::Graphics g (image);
    // Both drawings of a pair start from this same background, so pixels that differ between them
    // come from the badge alone.
    g.fillAll (Theme::header);
    // The look is called directly, with no window or mouse needed: lit stands in for the
    // highlighted state, and the last argument says the button is not pressed.
    look.drawButtonText (g, entry, lit, false);
    return image;
}
} // namespace

TEST (SidebarLabels, EveryLabelFitsItsEntryInBoldInEveryLanguage)
{
    // An entry is 168 wide; its icon and gap take 26. Bold is how a selected or hovered entry reads.
    for (const auto* code : { "fr", "en", "es", "de" })
        for (const auto* label : sidebarLabels)
        {
            const auto text = inLanguage (code, label);
            // "Plugins" is measured at 13, the others at 12, so its limit is reached sooner for
            // the same text.
            const auto size = juce::String (label) == "Plugins" ? 13.0f : 12.0f;
            // The text gets 168 - 26 = 142 pixels; a longer translation fails here with its
            // language and its text.
            EXPECT_LE (Theme::font (size, true).getStringWidthFloat (text), 168.0f - 26.0f) << code << ": " << text;
        }
}

TEST (NewsBadge, SitsAfterTheLabelInItsCurrentFontInEveryLanguage)
{
    // Plain and bold are both tried because bold text is usually wider: a badge placed from the
    // plain width would then land on the label's end.
    for (const auto* code : { "fr", "en", "es", "de" })
        for (const bool lit : { false, true })
        {
            const auto label = inLanguage (code, "Nouveautés");
            const auto badge = inLanguage (code, "Nouveau");
            const auto plain = drawEntry (label, lit, {});
            const auto marked = drawEntry (label, lit, badge);

            // Not one pixel of the label changes when the badge is added...
            const auto labelEnd = 26 + (int) std::ceil (Theme::font (12.0f, lit).getStringWidthFloat (label));
            // Differing pixels are counted rather than checked one by one, so an overlap gives a
            // single failure with its size.
            int covered = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x <= labelEnd; ++x)
                    covered += plain.getPixelAt (x, y) != marked.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (covered, 0) << code << (lit ? " bold" : " plain");

            // ...and the whole badge is on the entry.
            const auto box = Look::badgeArea (Theme::font (12.0f, lit), label, { 26, 0, 142, 30 }, badge);
            EXPECT_LE (box.getRight(), 168.0f) << code << (lit ? " bold" : " plain");
            // Samples the marked drawing four pixels inside the badge's left edge, at half the
            // entry's height. This ties the computed area to what was really painted there.
            EXPECT_TRUE (near (marked.getPixelAt ((int) box.getX() + 4, 15), Theme::text, 8)) << code;
        }
}

//==============================================================================
namespace
{
// Builds news dated one hour apart, newest first. The dates are in seconds, hence the division by
// 1000; with eight items the last is 7 * 3600 = 25200 seconds old.
juce::var manyNews (int count)
{
    juce::Array<juce::var> items;
    const auto now = juce::Time::currentTimeMillis() / 1000;
    for (int i = 0; i < count; ++i)
        items.add (ServiceStub::newsItem ("Titre", "Texte.", "https://velmora.com/n", now - 3600 * i));
    return items;
}
} // namespace

// StubHolder must stay the first base: bases are built in the order they are listed, and MainTest
// is given the address of the stub.
struct ManyNewsTest : public StubHolder,
                      public MainTest
{
    ManyNewsTest() : StubHolder (manyNews (8)), MainTest (stub.base()) {}
};

TEST_F (ManyNewsTest, TheNewsListScrollsToItsLastItemAboveTheFolderRow)
{
    signIn();
    controller.reloadCatalog();
    // The reload ends in the background. Having no active task does not show that the news
    // arrived, so the count of eight is awaited as well.
    ASSERT_TRUE (waitUntil ([this] { return controller.activeTasks == 0 && controller.getNews().size() == 8; }));
    // The window was built before the news came in, so it is rebuilt before its news section is
    // opened.
    main.rebuild();
    click ("newsButton");

    auto& area = viewport ("newsViewport");
    EXPECT_LE (area.getBottom(), 680 - 30); // the folder row's strip stays clear
    EXPECT_EQ (area.getViewPositionY(), 0);

    // 1 << 20 is far beyond the content; the viewport limits the position to the last one that
    // still shows content.
    area.setViewPosition (0, 1 << 20); // as far down as it goes
    // Item 7 is the last of eight, so its card starts seven rows below the first. The two checks
    // below want its top and its bottom inside the visible part.
    const auto lastTop = NewsView::firstTop + NewsView::rowHeight * 7;
    EXPECT_GE (lastTop, area.getViewPositionY());
    EXPECT_LE (lastTop + NewsView::cardHeight, area.getViewPositionY() + area.getViewHeight());
}

// A signed-in window with 24 products, p0 to p23: the even ones are plugins and the odd ones
// reaktor, twelve of each.
struct SectionTest : public MainTest
{
    SectionTest()
    {
        juce::Array<Product> products;
        for (int i = 0; i < 24; ++i)
        {
            Product p;
            p.id = "p" + juce::String (i);
            p.name = p.id;
            p.version = "1.0";
            p.onMac = true;
            p.category = i % 2 == 0 ? "plugin" : "reaktor";
            products.add (p);
        }
        signIn();
        setCatalogue (products);
    }
};

TEST_F (SectionTest, EachSectionAndFilterStartsAtTheTop)
{
    auto& cardArea = viewport ("gridViewport");
    auto& newsArea = viewport ("newsViewport");

    // Plugins comes up twice, the second time to go back from the updates to the section whose
    // tabs are clicked next.
    for (const auto* id : { "reaktorButton", "pluginsButton", "updatesButton", "pluginsButton", "availableTab", "allTab" })
    {
        // Both areas are pushed down before each click, since the previous click left them at the
        // top. JUCE limits the position to the content, so an area with little in it may not move
        // at all.
        cardArea.setViewPosition (0, 400);
        newsArea.setViewPosition (0, 400);
        click (id);
        EXPECT_EQ (cardArea.getViewPositionY(), 0) << id;
        EXPECT_EQ (newsArea.getViewPositionY(), 0) << id;
    }
}

TEST_F (SectionTest, TabGoesThroughSidebarSearchTabsCardsAndTheirButtonsThenFoldersAndPanelAndItsClose)
{
    // The folder has to exist before the installed state is reloaded and the window rebuilt, or
    // the folder row would have no button to list.
    tmp.root.getChildFile ("system/vst3").createDirectory();
    controller.reloadInstalled();
    main.rebuild();
    // Opens the panel the way a card does, through its callback, so that the panel and its buttons
    // take part in the traversal.
    cards()[0]->onOpen (cards()[0]->getProduct());
    auto* panel = &detail();

    juce::StringArray order;
    // Asks JUCE for the components in the order Tab visits them, and turns each into a short name
    // for comparison.
    for (auto* c : juce::KeyboardFocusTraverser().getAllComponents (&main))
    {
        // Cards and the panel are recognised before component IDs are looked at, so they get these
        // names even if they carry an ID.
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
    // The plugins section shows the even products, so the twelve cards run p0, p2 and so on to
    // p22, each followed by its button.
    for (int i = 0; i < 12; ++i)
        expected.addArray ({ "card p" + juce::String (i * 2), "card button" });
    expected.add ("folder " + tmp.root.getChildFile ("system/vst3").getFullPathName());
    expected.addArray ({ "panel", "panel button", "closeButton" });

    // Comparing joined strings puts the whole path into one failure message, which makes a swapped
    // pair easy to spot.
    EXPECT_EQ (order.joinIntoString (" | "), expected.joinIntoString (" | "));
}

TEST_F (SectionTest, ReturnOrSpaceOnACardOpensItsPanel)
{
    for (const auto key : { juce::KeyPress::returnKey, juce::KeyPress::spaceKey })
    {
        // Hidden again for each key, or the panel opened by Return would make the check for Space
        // pass by itself.
        detail().setVisible (false);
        EXPECT_TRUE (cards()[1]->keyPressed (juce::KeyPress (key)));
        EXPECT_TRUE (detail().isVisible());
        // The second card is p2, not p1, because p1 belongs to the other section.
        EXPECT_EQ (detail().getProduct().id, "p2");
    }
}

TEST_F (SectionTest, FolderButtonsShowTheirPathAsATooltip)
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
    // A made-up event that names the button as its source, with no clicks and no drag. It is
    // handed straight to the row, so the real pointer plays no part.
    const juce::MouseEvent over (mouse, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &button, &button, now, {}, now, 0, false);
    // Searches the window afresh at each call, because the tooltip window comes and goes between
    // the checks.
    const auto tooltipWindows = [this] { return findAllOfType<juce::TooltipWindow> (main); };

    EXPECT_TRUE (tooltipWindows().isEmpty());
    row.mouseEnter (over);
    ASSERT_EQ (tooltipWindows().size(), 1);
    EXPECT_EQ (tooltipWindows()[0]->getParentComponent(), &main);
    EXPECT_EQ (button.getTooltip(), folder.getFullPathName());

    row.mouseExit (over);
    EXPECT_TRUE (tooltipWindows().isEmpty());
}

TEST_F (SectionTest, TheWindowHandsTheKeyboardToTheEmailFieldOrTheSelectedSection)
{
    // What a window gaining the keyboard focuses when nothing in it had the focus yet.
    EXPECT_EQ (juce::KeyboardFocusTraverser().getDefaultComponent (&main), &child ("pluginsButton"));

    // Signing out replaces the sections with the sign-in form, so the default focus has to move
    // from the selected entry to the email field.
    click ("signOutButton");
    EXPECT_EQ (juce::KeyboardFocusTraverser().getDefaultComponent (&main), &child ("emailField"));
}
