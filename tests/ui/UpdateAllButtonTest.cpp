// Updating every product at once: the button of the updates view and the count on the
// sidebar's updates entry.

#include "core/Translations.h"
#include "ui/MainFixture.h"

struct UpdateAllButtonTest : public MainTest
{
    UpdateAllButtonTest()
    {
        // Two updates (Quilon 1.0.0 → 1.2.0, Fenwy 1.0.0 → 1.1.0); Brenta is up to date.
        installAs ("quilon", "1.0.0");
        installAs ("fenwy", "1.0.0");
        installAs ("brenta", "1.0.3");
        controller.reloadInstalled();
        signIn();
        setCatalogue (demoCatalogue());
    }

    void install (const char* id, const char* version)
    {
        installAs (id, version);
        controller.reloadInstalled();
        main.rebuild();
    }

    UpdateAllButton& updateAll() { return part<UpdateAllButton> ("updateAllButton"); }

    /** Whether the updates entry (at 16, 146; its label 26 in) shows a pill with this count
        right after its label, in the label's current font. */
    bool pillShows (const juce::String& count, bool lit)
    {
        const auto image = snapshot (main);
        const auto box = Look::badgeArea (Theme::font (12.0f, lit), utf8 ("Mises à jour"), { 26, 0, 142, 30 }, count).translated (16.0f, 146.0f);
        for (const auto x : { box.getX() + 3.0f, box.getRight() - 3.0f })
            if (! near (image.getPixelAt ((int) x, 161), Theme::text, 8))
                return false;
        return true;
    }
};

TEST_F (UpdateAllButtonTest, TheUpdatesViewOffersToUpdateAllWhileThereAreUpdates)
{
    ASSERT_EQ (controller.productsWithUpdates().size(), 2);

    // Only in the updates view.
    EXPECT_FALSE (onScreen ("updateAllButton"));
    click ("updatesButton");
    ASSERT_TRUE (onScreen ("updateAllButton"));
    EXPECT_EQ (updateAll().getButtonText(), "Tout mettre à jour (2)");
    EXPECT_TRUE (updateAll().isEnabled());
    EXPECT_TRUE (static_cast<bool> (updateAll().getProperties()[ButtonTags::primary]));
    EXPECT_EQ (updateAll().onClick != nullptr, true);

    // In the title row, right of the search field, left of the close box, its label whole.
    const auto bounds = boundsOf ("updateAllButton");
    EXPECT_LT (bounds.getBottom(), 44);
    EXPECT_LE (bounds.getRight(), 1000 - 40);
    EXPECT_GT (bounds.getX(), boundsOf ("searchField").getRight());
    EXPECT_GE (bounds.getWidth(), Theme::font (10.0f, true).getStringWidth (updateAll().getButtonText()) + 16);

    // The offline label keeps its place at the right end; the button moves left of it.
    controller.offline = true;
    main.rebuild();
    const auto offlineLeft = 1000 - 40 - Theme::font (10.0f, false).getStringWidth (utf8 ("Hors ligne · catalogue en cache"));
    EXPECT_LT (boundsOf ("updateAllButton").getRight(), offlineLeft);
    EXPECT_GT (boundsOf ("updateAllButton").getX(), boundsOf ("searchField").getRight());

    // The count follows the registry; at none the button goes.
    install ("quilon", "1.2.0");
    EXPECT_EQ (updateAll().getButtonText(), "Tout mettre à jour (1)");
    install ("fenwy", "1.1.0");
    EXPECT_FALSE (onScreen ("updateAllButton"));

    // And comes back with a catalogue that has a newer version.
    auto products = demoCatalogue();
    products.getReference (5).version = "1.1.0"; // Brenta
    setCatalogue (products);
    EXPECT_TRUE (onScreen ("updateAllButton"));
    EXPECT_EQ (updateAll().getButtonText(), "Tout mettre à jour (1)");

    click ("reaktorButton");
    EXPECT_FALSE (onScreen ("updateAllButton"));
    click ("newsButton");
    EXPECT_FALSE (onScreen ("updateAllButton"));
}

TEST_F (UpdateAllButtonTest, WhileAllUpdateTheButtonCountsAndCannotBePressed)
{
    click ("updatesButton");
    auto& button = updateAll();

    // The controller's progress as the window hands it to the button each broadcast.
    const struct
    {
        int count, done, total;
        const char* label;
        bool enabled, offered;
    } cases[] = {
        { 3, 0, 0, "Tout mettre à jour (3)", true, true },
        { 3, 0, 3, "Mise à jour 0/3…", false, true },
        { 2, 1, 3, "Mise à jour 1/3…", false, true },
        { 0, 2, 3, "Mise à jour 2/3…", false, true }, // the last ones updating: nothing left to offer, still shown
        { 0, 3, 3, "Tout mettre à jour (0)", true, false },
        { 12, 3, 3, "Tout mettre à jour (12)", true, true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (button.update (c.count, { c.done, c.total }), c.offered) << c.label;
        EXPECT_EQ (button.getButtonText(), utf8 (c.label));
        EXPECT_EQ (button.isEnabled(), c.enabled) << c.label;
    }
}

TEST_F (UpdateAllButtonTest, EveryLanguageKeepsThePlacesOfTheNumbers)
{
    for (const auto* code : { "en", "es", "de" })
    {
        juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor (code), false));

        const auto idle = UpdateAllButton::labelFor (7, {});
        const auto running = UpdateAllButton::labelFor (7, { 4, 9 });
        EXPECT_TRUE (idle.contains ("(7)")) << code << ": " << idle;
        EXPECT_TRUE (running.contains ("4/9")) << code << ": " << running;
        EXPECT_FALSE (idle.startsWith ("Tout")) << code << ": not translated";
        EXPECT_FALSE (running.startsWith ("Mise")) << code << ": not translated";
    }

    juce::LocalisedStrings::setCurrentMappings (nullptr);
}

TEST_F (UpdateAllButtonTest, TheSidebarCountsTheUpdatesInAPill)
{
    main.setVisible (true);
    EXPECT_EQ (child ("updatesButton").getProperties()[ButtonTags::badge].toString(), "2");
    EXPECT_TRUE (pillShows ("2", false));

    // Lit, the entry's label is bold and the pill follows it.
    click ("updatesButton");
    EXPECT_TRUE (pillShows ("2", true));

    install ("quilon", "1.2.0");
    EXPECT_EQ (child ("updatesButton").getProperties()[ButtonTags::badge].toString(), "1");

    install ("fenwy", "1.1.0");
    EXPECT_TRUE (child ("updatesButton").getProperties()[ButtonTags::badge].isVoid());
    EXPECT_FALSE (pillShows ("1", true));
}

TEST_F (UpdateAllButtonTest, FitsTheEntryInEveryLanguage)
{
    // The updates entry's label, bold when lit, and a two-digit count after it.
    for (const auto* code : { "fr", "en", "es", "de" })
    {
        const auto label = juce::String (code) == "fr" ? utf8 ("Mises à jour")
                                                       : juce::LocalisedStrings (vlm::translationMappingsFor (code), false).translate (utf8 ("Mises à jour"));
        const auto box = Look::badgeArea (Theme::font (12.0f, true), label, { 26, 0, 142, 30 }, "99");
        EXPECT_LE (box.getRight(), 168.0f) << code << ": " << label;
    }
}

TEST_F (UpdateAllButtonTest, TheSummaryOfAnUpdateOfAllShowsOnTheNoticeLineNotInTheHeader)
{
    click ("updatesButton");
    const auto ink = [this] (juce::Rectangle<int> area) { return inkBounds (snapshot (main), area, [] (juce::Colour c) { return near (c, Theme::text, 40); }); };
    const juce::Rectangle<int> header { 224, 0, 732, 44 }, noticeLine { 224, 44, 776, 50 };
    const auto headerBefore = snapshot (main).getClippedImage (header);
    ASSERT_TRUE (ink (noticeLine).isEmpty());

    // The hub reports the end of an update of all through its notice line: in the updates
    // view, from the left, there being no tabs; the title row is drawn as before.
    const auto summary = utf8 ("0 produits mis à jour, échec : Mirel BLK, Fenwy.");
    controller.setNotice (summary);
    EXPECT_TRUE (waitUntil ([&] { return ! ink (noticeLine).isEmpty(); }));
    EXPECT_TRUE (sameImages (snapshot (main).getClippedImage (noticeLine), noticeLineShowing (summary, false).getClippedImage (noticeLine)));
    EXPECT_TRUE (sameImages (snapshot (main).getClippedImage (header), headerBefore));

    controller.setNotice ({});
    EXPECT_TRUE (waitUntil ([&] { return ink (noticeLine).isEmpty(); }));
}
