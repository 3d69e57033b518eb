// The parts of the main window on their own: each reports what the user chose through its
// callback and shows the state its owner hands it.

#include "ui/FilterTabs.h"
#include "ui/FolderBar.h"
#include "ui/MainFixture.h"
#include "ui/ProductGrid.h"
#include "ui/Sidebar.h"

namespace
{
// The cast gives null for anything found that is not a button, so the one expectation covers a
// wrong kind of component too. The id is streamed because the callers loop over tables of ids and
// the failure has to name the one concerned.
juce::Button& buttonIn (juce::Component& part, const char* id)
{
    auto* b = dynamic_cast<juce::Button*> (findById (part, id));
    EXPECT_NE (b, nullptr) << id;
    return *b;
}

// Lit means toggled on. The result follows the order of the ids passed in, not the order of the
// buttons on screen, so an expected list must be written in the order of the call.
juce::StringArray litIds (juce::Component& part, std::initializer_list<const char*> ids)
{
    juce::StringArray lit;
    for (auto* id : ids)
        if (buttonIn (part, id).getToggleState())
            lit.add (id);
    return lit;
}
} // namespace

using PartsTest = UiTest;

TEST_F (PartsTest, SidebarReportsEachEntryAndLightsTheOneShown)
{
    using Entry = Sidebar::Entry;

    const struct
    {
        const char* id;
        Entry entry;
        bool lights; // an entry of a screen, as opposed to a way out
    } entries[] = {
        { "pluginsButton", Entry::plugins, true },
        { "updatesButton", Entry::updates, true },
        { "newsButton", Entry::news, true },
        { "reaktorButton", Entry::reaktor, true },
        { "shopButton", Entry::shop, false },
        { "supportButton", Entry::support, false },
        { "signOutButton", Entry::signOut, false },
    };

    Sidebar sidebar (controller);
    std::vector<Entry> chosen;
    sidebar.onEntryChosen = [&] (Entry e) { chosen.push_back (e); };

    for (const auto& e : entries)
    {
        chosen.clear();
        // Calling the handler directly runs it at once, without the message loop that triggerClick
        // would need, so the report can be checked on the next line.
        buttonIn (sidebar, e.id).onClick();
        // Comparing the whole vector, cleared at the start of the round, also catches a click that
        // reports twice or reports a second entry.
        EXPECT_EQ (chosen, std::vector<Entry> { e.entry }) << e.id;

        if (e.lights)
        {
            sidebar.select (e.entry);
            // Asking about all seven buttons proves that the entry lit in the round before has
            // gone out: once updates is selected, a pluginsButton still lit would make the list
            // two long.
            EXPECT_EQ (litIds (sidebar, { "pluginsButton", "updatesButton", "newsButton", "reaktorButton", "shopButton", "supportButton", "signOutButton" }),
                       juce::StringArray (e.id));
        }
    }
}

TEST_F (PartsTest, FilterTabsReportTheirFilterAndUnderlineTheOneShown)
{
    const struct
    {
        const char* id;
        CatalogueFilter filter;
        juce::StringArray lit;
    } cases[] = {
        { "allTab", CatalogueFilter::all, { "allTab" } },
        { "installedTab", CatalogueFilter::installed, { "installedTab" } },
        { "availableTab", CatalogueFilter::available, { "availableTab" } },
    };

    FilterTabs tabs;
    std::vector<CatalogueFilter> chosen;
    tabs.onFilterChosen = [&] (CatalogueFilter f) { chosen.push_back (f); };

    for (const auto& c : cases)
    {
        chosen.clear();
        buttonIn (tabs, c.id).onClick();
        EXPECT_EQ (chosen, std::vector<CatalogueFilter> { c.filter }) << c.id;

        tabs.select (c.filter);
        // The click above went through onClick alone; the owner's answer is this select call, and
        // it is the light after that call which is checked.
        EXPECT_EQ (litIds (tabs, { "allTab", "installedTab", "availableTab" }), c.lit) << c.id;
    }

    // The updates have no tab.
    tabs.select (CatalogueFilter::updates);
    // The last round left availableTab lit, so an empty list here shows that select put it out,
    // not merely that it lit nothing.
    EXPECT_TRUE (litIds (tabs, { "allTab", "installedTab", "availableTab" }).isEmpty());
}

TEST_F (PartsTest, FolderBarHasAButtonPerFolderOnDiskThatReportsItsPath)
{
    FolderBar bar (controller);
    bar.setSize (776, 30);
    juce::StringArray chosen;
    bar.onFolderChosen = [&] (const juce::String& path) { chosen.add (path); };

    bar.refresh (Installs::FolderRow::plugins);
    EXPECT_TRUE (buttonsOf (bar).isEmpty());

    const auto apps = tmp.root.getChildFile ("system/opt/Velmora");
    ASSERT_TRUE (apps.createDirectory());
    // The folder was made directly on disk, without the controller taking part, so the controller
    // reads the disk again before the bar is refreshed from it.
    controller.reloadInstalled();
    bar.refresh (Installs::FolderRow::plugins);

    const auto buttons = buttonsOf (bar);
    // This has to stop the test on failure, because the lines below use the first button.
    ASSERT_EQ (buttons.size(), 1);
    EXPECT_EQ (buttons[0]->getX(), 90); // after "Installé dans"
    buttons[0]->onClick();
    EXPECT_EQ (chosen, juce::StringArray (apps.getFullPathName()));

    // Signed out, the row empties; the next refresh builds it again.
    bar.clear();
    EXPECT_TRUE (buttonsOf (bar).isEmpty());
    // The row asked for and the folder on disk are the same as before the clear. The button comes
    // back only if clear leaves nothing behind that would let refresh take the row for unchanged.
    bar.refresh (Installs::FolderRow::plugins);
    EXPECT_EQ (buttonsOf (bar).size(), 1);
}

TEST_F (PartsTest, FolderBarNamesTheFoldersOfWhatTheGridShows)
{
    // Plug-ins and applications in their folders, ensembles in theirs, and for the updates
    // the folders that hold the items of the products listed.
    const auto& paths = controller.getInstaller().getPaths();
    // All three folders exist from the start, so the differences between the rows below come from
    // the row asked for and not from what is on disk.
    for (const auto& folder : { paths.vst3, paths.apps, paths.reaktor })
        ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (recordInstalled (controller, "fenwy", "1.0.0", paths.reaktor.getChildFile ("Fenwy.ens")));
    ASSERT_TRUE (recordInstalled (controller, "brenta", "1.0.0", paths.vst3.getChildFile ("Brenta.vst3")));

    FolderBar bar (controller);
    bar.setSize (776, 30);
    // Collects the buttons anew on every call, since a refresh may have replaced them and pointers
    // kept from an earlier look could be stale.
    const auto shown = [&bar] {
        juce::StringArray texts;
        for (auto* b : buttonsOf (bar))
            texts.add (b->getButtonText());
        return texts;
    };

    bar.refresh (Installs::FolderRow::plugins);
    // The applications folder is listed although no application was recorded: this row goes by the
    // folders on disk, not by the installed items. The ensembles folder exists too and stays out.
    EXPECT_EQ (shown(), juce::StringArray (paths.vst3.getFullPathName(), paths.apps.getFullPathName()));

    bar.refresh (Installs::FolderRow::ensembles);
    EXPECT_EQ (shown(), juce::StringArray (paths.reaktor.getFullPathName()));

    bar.refresh (Installs::FolderRow::products, { "fenwy" });
    EXPECT_EQ (shown(), juce::StringArray (paths.reaktor.getFullPathName()));
    // Four ids give two buttons: brenta leads to the VST3 folder, fenwy to the ensembles folder,
    // the second brenta adds no duplicate and the unknown id adds nothing.
    bar.refresh (Installs::FolderRow::products, { "brenta", "fenwy", "brenta", "unknown" });
    EXPECT_EQ (shown(), juce::StringArray (paths.vst3.getFullPathName(), paths.reaktor.getFullPathName()));

    // A folder gone from the disk goes from the row at the next reading.
    ASSERT_TRUE (paths.reaktor.deleteRecursively());
    controller.reloadInstalled();
    bar.refresh (Installs::FolderRow::ensembles);
    EXPECT_TRUE (shown().isEmpty());
}

TEST_F (PartsTest, ProductGridShowsWhatMatchesAndReportsTheOpenedCard)
{
    controller.adopt (catalogueJson (demoCatalogue()));

    ProductGrid grid (controller);
    grid.setSize (800, 554);
    juce::StringArray opened;
    grid.onCardOpened = [&] (const Product& p) { opened.add (p.id); };

    grid.show (CatalogueFilter::all, 1);
    EXPECT_TRUE (grid.refresh());
    // The key is the filter's number, the section passed to show, a colon, then each matching id
    // followed by a bar. Section 1 gives "01:" here, and the installed filter with section 0 gives
    // "10:" below.
    EXPECT_EQ (grid.getKey(), "01:mirel-blk|fenwy|brenta|");
    EXPECT_FALSE (grid.refresh()) << "nothing changed since the last look";

    // The cards shown; those of the other section wait hidden for a search.
    auto cards = findAllOfType<ProductCard> (grid);
    // The search through the grid returns hidden cards as well. isVisible reads the card's own
    // flag, so this works although the grid is never put on screen.
    cards.removeIf ([] (ProductCard* card) { return ! card->isVisible(); });
    ASSERT_EQ (cards.size(), 3);
    EXPECT_EQ (cards[0]->getProduct().id, "mirel-blk");
    // Runs the callback the grid gave the card, which must pass the product on to onCardOpened.
    // The second card is fenwy, as in the key above.
    cards[1]->onOpen (cards[1]->getProduct());
    EXPECT_EQ (opened, juce::StringArray ("fenwy"));

    // Nothing installed: the installed filter of the plugins leaves the grid empty.
    grid.show (CatalogueFilter::installed, 0);
    grid.refresh();
    // With no match the key keeps its prefix, so an empty grid still differs from one showing
    // another filter or section.
    EXPECT_EQ (grid.getKey(), "10:");
    EXPECT_FALSE (grid.hasCards());
}
