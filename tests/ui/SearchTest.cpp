// The search field of the catalogue's title row: what it finds, how the keyboard reaches and
// empties it, and what the grid says when nothing matches.

#include "core/Translations.h"
#include "ui/MainFixture.h"
#include "ui/TitleRow.h"

struct SearchTest : public MainTest
{
    SearchTest()
    {
        signIn();
        setCatalogue (demoCatalogue());
    }

    /** Types the text into the search field as the user would replace it, and waits until the
        grid followed. */
    void search (const char* text)
    {
        field ("searchField").setText (utf8 (text));
        EXPECT_TRUE (waitUntil ([&] { return grid().getQuery() == utf8 (text).trim(); })) << text;
    }

    /** A key press handed to a component with the keyboard focus, travelling up to the
        window as JUCE does until one uses it. */
    bool press (juce::Component& focused, const juce::KeyPress& key)
    {
        for (auto* c = &focused; c != nullptr; c = c->getParentComponent())
            if (c->keyPressed (key))
                return true;
        return false;
    }

    SearchField& searchField() { return part<SearchField> ("searchField"); }
};

TEST_F (SearchTest, FindsByNameTaglineDescriptionOrCategoryLabelInEverySection)
{
    const struct
    {
        const char* entry; // the sidebar entry chosen first
        const char* query;
        juce::StringArray shown;
    } cases[] = {
        { "pluginsButton", "", { "quilon", "quilon-extra", "orsa", "tessel" } },
        { "pluginsButton", "quil", { "quilon", "quilon-extra" } }, // part of a name
        { "pluginsButton", "  QUILON EXTRA ", { "quilon-extra" } }, // case, spaces around
        { "pluginsButton", "fenwy", { "fenwy" } }, // a name of the other section
        { "pluginsButton", "reverberation", { "orsa", "mirel-blk" } }, // Orsa's tagline, Mirel's description
        { "pluginsButton", "magnetophone", { "quilon", "quilon-extra" } }, // descriptions only
        { "pluginsButton", "PLEURAGE", { "quilon-extra" } },
        { "pluginsButton", "plugins", { "quilon", "quilon-extra", "orsa", "tessel" } }, // the plug-ins' label
        { "pluginsButton", "reak", { "mirel-blk", "fenwy", "brenta" } }, // the ensembles' label
        { "pluginsButton", "granulaire", { "fenwy" } }, // an ensemble's tagline
        { "reaktorButton", "echantillonneur", { "fenwy" } },
        { "reaktorButton", "quil", { "quilon", "quilon-extra" } },
        { "reaktorButton", "zzz", {} },
    };

    for (const auto& c : cases)
    {
        click (c.entry);
        search (c.query);
        EXPECT_EQ (cardIds(), c.shown) << c.entry << " " << c.query;
        EXPECT_EQ (grid().hasCards(), ! c.shown.isEmpty()) << c.query;
    }

    // Emptied, the section shows all its products again, and only them, in catalogue order.
    search ("");
    EXPECT_EQ (cardIds(), juce::StringArray ({ "mirel-blk", "fenwy", "brenta" }));
    click ("pluginsButton");
    search ("fenwy");
    search ("");
    EXPECT_EQ (cardIds(), juce::StringArray ({ "quilon", "quilon-extra", "orsa", "tessel" }));
}

TEST_F (SearchTest, TheTitleNamesTheQueryWhileOneIsSet)
{
    // The title's own font for a section; a results title may take a smaller one to stay whole.
    const juce::Rectangle<int> titleArea { 224, 0, 190, 44 };
    const auto drawn = [this, titleArea] { return snapshot (main).getClippedImage (titleArea); };
    const auto titleShowing = [titleArea] (const juce::String& text, const juce::String& query) {
        const auto font = TitleRow (1000).fitTitle ("Plugins", query).font;
        auto expected = canvas (1000, 44, Theme::header);
        juce::Graphics g (expected);
        g.setColour (Theme::text);
        g.setFont (font);
        g.drawText (text, 224, 12, 300, 30, juce::Justification::centredLeft, false);
        return expected.getClippedImage (titleArea);
    };

    EXPECT_TRUE (sameImages (drawn(), titleShowing ("Plugins", {})));
    search ("orsa");
    EXPECT_TRUE (sameImages (drawn(), titleShowing (utf8 ("Résultats pour « orsa »"), "orsa")));
    search ("");
    EXPECT_TRUE (sameImages (drawn(), titleShowing ("Plugins", {})));

    // In English, with the translated frame.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor ("en"), false));
    search ("orsa");
    EXPECT_TRUE (sameImages (drawn(), titleShowing (utf8 ("Results for “orsa”"), "orsa")));
}

TEST_F (SearchTest, NarrowsTheChosenFilterAndKeepsItThroughRefreshes)
{
    installAs ("quilon", "1.0.0");
    installAs ("fenwy", "1.0.0");
    controller.reloadInstalled();
    main.rebuild();

    click ("installedTab");
    search ("quil");
    EXPECT_EQ (cardIds(), juce::StringArray ({ "quilon" }));

    // The updates span both sections; the query still applies.
    click ("updatesButton");
    EXPECT_EQ (cardIds(), juce::StringArray ({ "quilon" }));
    search ("fen");
    EXPECT_EQ (cardIds(), juce::StringArray ({ "fenwy" }));

    // A broadcast, and a catalogue change, keep the query.
    main.changeListenerCallback (&controller);
    EXPECT_EQ (cardIds(), juce::StringArray ({ "fenwy" }));
    auto products = demoCatalogue();
    products.getReference (4).tagline = "Nouvelle phrase";
    setCatalogue (products);
    EXPECT_EQ (cardIds(), juce::StringArray ({ "fenwy" }));
    search ("phrase");
    EXPECT_EQ (cardIds(), juce::StringArray ({ "fenwy" })) << "the new tagline is searched";
}

TEST_F (SearchTest, ShowsInTheCatalogueTitleRowOnly)
{
    EXPECT_TRUE (onScreen ("searchField"));
    const auto bounds = boundsOf ("searchField");
    EXPECT_LT (bounds.getBottom(), 44) << "in the header strip";
    EXPECT_GE (bounds.getX(), 224 + TitleRow::widestSectionTitle() + 12) << "clear of the section title";

    click ("newsButton");
    EXPECT_FALSE (onScreen ("searchField"));

    click ("updatesButton");
    EXPECT_TRUE (onScreen ("searchField"));

    click ("signOutButton");
    EXPECT_FALSE (onScreen ("searchField"));
}

TEST_F (SearchTest, NothingFoundNamesTheQuery)
{
    const auto rendered = [] (const juce::String& text) {
        auto expected = canvas (1000, 680, Theme::bg);
        juce::Graphics g (expected);
        g.setColour (Theme::dim);
        g.setFont (Theme::font (10.0f, false));
        g.drawText (text, 200, 96, 800, 584, juce::Justification::centred, true);
        return expected.getClippedImage ({ 200, 96, 800, 554 });
    };
    const auto shown = [this] { return snapshot (main).getClippedImage ({ 200, 96, 800, 554 }); };

    search ("Zèbre");
    EXPECT_TRUE (sameImages (shown(), rendered (utf8 ("Aucun produit ne correspond à « Zèbre »."))));

    search ("Zèbre bleu");
    EXPECT_TRUE (sameImages (shown(), rendered (utf8 ("Aucun produit ne correspond à « Zèbre bleu »."))));

    search ("");
    EXPECT_FALSE (grid().getQuery().isNotEmpty());
    EXPECT_FALSE (sameImages (shown(), rendered (utf8 ("Aucun produit ne correspond à « Zèbre bleu »."))));
}

TEST_F (SearchTest, NothingFoundKeepsEveryLanguagesPlaceForTheQuery)
{
    // The table translates the text whole; the query goes where the ellipsis stands.
    for (const auto* code : { "en", "es", "de" })
    {
        const juce::LocalisedStrings strings (vlm::translationMappingsFor (code), false);
        const auto text = strings.translate (utf8 ("Aucun produit ne correspond à « … »."));
        EXPECT_EQ (text.indexOf (utf8 ("…")), text.lastIndexOf (utf8 ("…"))) << code;
        EXPECT_TRUE (text.contains (utf8 ("…"))) << code << ": " << text;
        EXPECT_NE (text, utf8 ("Aucun produit ne correspond à « … ».")) << code;
    }
}

TEST_F (SearchTest, CtrlFOrSlashReachTheFieldFromAnywhereAndEscapeEmptiesIt)
{
    // Without a screen no component takes the keyboard: here the keys are handed to where the
    // focus would be, and the end-to-end keyboard test sees the focus move in a real window.
    const juce::KeyPress ctrlF ('f', juce::ModifierKeys::commandModifier, 0);
    const juce::KeyPress slash ('/', 0, '/');
    const juce::KeyPress escape (juce::KeyPress::escapeKey);
    auto& search = searchField();

    // From a sidebar entry and from a card's button, either shortcut selects what the field
    // holds, ready to be typed over.
    for (const auto& shortcut : { ctrlF, slash })
        for (auto* from : { &child ("pluginsButton"), static_cast<juce::Component*> (buttonsOf (*cards()[0])[0]) })
        {
            search.setText ("orsa", false);
            search.setHighlightedRegion ({});
            EXPECT_TRUE (press (*from, shortcut)) << shortcut.getTextDescription();
            EXPECT_EQ (search.getHighlightedText(), "orsa") << shortcut.getTextDescription();
        }

    // In the field, "/" is text; Ctrl+F selects all there too.
    search.setText ("quil", false);
    search.setCaretPosition (4);
    EXPECT_TRUE (press (search, slash));
    EXPECT_EQ (search.getText(), "quil/");
    EXPECT_TRUE (press (search, ctrlF));
    EXPECT_EQ (search.getHighlightedText(), "quil/");

    // Escape in the field empties it and the grid shows all again.
    search.setText ("quil");
    ASSERT_TRUE (waitUntil ([this] { return cards().size() == 2; }));
    EXPECT_TRUE (press (search, escape));
    EXPECT_TRUE (search.isEmpty());
    EXPECT_TRUE (waitUntil ([this] { return cards().size() == 4; }));

    // Escape from elsewhere empties it too...
    search.setText ("orsa");
    ASSERT_TRUE (waitUntil ([this] { return cards().size() == 1; }));
    EXPECT_TRUE (press (*cards()[0], escape));
    EXPECT_TRUE (search.isEmpty());
    EXPECT_TRUE (waitUntil ([this] { return cards().size() == 4; }));

    // ...but an open panel takes it first: it closes, the query stays.
    search.setText ("orsa");
    ASSERT_TRUE (waitUntil ([this] { return cards().size() == 1; }));
    cards()[0]->onOpen (cards()[0]->getProduct());
    ASSERT_TRUE (detail().isVisible());
    EXPECT_TRUE (press (detail(), escape));
    EXPECT_FALSE (detail().isVisible());
    EXPECT_EQ (search.getText(), "orsa");

    // An empty field takes Escape too: it leaves the field, closing an open panel.
    search.clear();
    cards()[0]->onOpen (cards()[0]->getProduct());
    EXPECT_TRUE (search.keyPressed (escape));
    EXPECT_FALSE (detail().isVisible());

    // The news have no search: the shortcuts do nothing there.
    click ("newsButton");
    EXPECT_FALSE (press (child ("newsButton"), slash));
    EXPECT_FALSE (press (child ("newsButton"), ctrlF));
}

TEST_F (SearchTest, SlashReachesTheFieldOnlyFromOutsideATextFieldAndCtrlFFromAnywhere)
{
    const struct
    {
        juce::KeyPress key;
        bool inTextField, shortcut;
    } cases[] = {
        { juce::KeyPress ('/', 0, '/'), false, true },
        { juce::KeyPress ('/', 0, '/'), true, false }, // typed into the field that has the caret
        { juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0), false, true },
        { juce::KeyPress ('f', juce::ModifierKeys::commandModifier, 0), true, true },
        { juce::KeyPress ('/', juce::ModifierKeys::commandModifier, 0), false, false },
        { juce::KeyPress ('f', 0, 'f'), false, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SearchField::isShortcut (c.key, c.inTextField), c.shortcut) << c.key.getTextDescription() << " " << c.inTextField;
}
