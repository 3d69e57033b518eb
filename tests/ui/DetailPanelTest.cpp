/*
 * Drives a DetailPanel through its public calls (show, update, keyPressed, mouseUp) and checks the
 * buttons it builds, its pixels, its scrolling text and its tab order. The state behind the
 * buttons is the fixture's controller: a test changes the installed version, the job or the
 * catalogue there, then calls update() so the panel reads it again, while show() switches the
 * product. Layout checks use fixed coordinates that hold only for the 440 by 636 size set by the
 * fixture.
 */
#include "ui/DetailPanel.h"
#include "ui/MainFixture.h"
#include "ui/ProductCard.h"
#include "ui/UiFixture.h"
#include "ui/WrappedText.h"

struct DetailPanelTest : public UiTest
{
    DetailPanelTest()
    {
        // The close square, the button row and the text column are all checked in pixels for this
        // size.
        panel.setSize (440, 636);
        // Closing is only counted here, so the panel stays usable and one test can close it
        // several times.
        panel.onClose = [this] { ++closed; };
    }

    DetailPanel panel { controller };
    int closed = 0;
};

TEST_F (DetailPanelTest, StartsHiddenWithADefaultProductAndWantsTheKeyboard)
{
    EXPECT_TRUE (panel.getWantsKeyboardFocus());
    EXPECT_TRUE (panel.getProduct().id.isEmpty());
    EXPECT_TRUE (buttonsOf (panel).isEmpty());

    panel.show (demoProduct ("quilon"));
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (panel.getProduct().id, "quilon");
}

TEST_F (DetailPanelTest, EscapeClosesAndOtherKeysTravelOn)
{
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closed, 1);

    // Returning false lets JUCE offer the key to the parent components, which is how window
    // shortcuts such as Ctrl/Cmd+W still work while the panel has the focus.
    for (const auto& key : { juce::KeyPress (juce::KeyPress::returnKey), juce::KeyPress ('w', juce::ModifierKeys::commandModifier, 0), juce::KeyPress ('a') })
        EXPECT_FALSE (panel.keyPressed (key)) << key.getTextDescription();
    EXPECT_EQ (closed, 1);

    // With nobody to tell about the close, Escape must not be swallowed either.
    panel.onClose = nullptr;
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
}

TEST_F (DetailPanelTest, OnlyTheCloseSquareCloses)
{
    struct Case
    {
        int x, y;
        bool dragged, closes;
    };

    // At a width of 440 the square covers x 392 to 423 and y 12 to 43. Its first and last pixels
    // are tested against the neighbours just outside: 424, 44, 391 and 11. The dragged case shows
    // that a release inside counts even when the press turned into a drag.
    const Case cases[] = {
        { 392, 12, false, true },
        { 423, 43, false, true },
        { 408, 28, true, true }, // W − 48 ≤ x < W − 16, 12 ≤ y < 44
        { 424, 12, false, false },
        { 392, 44, false, false },
        { 391, 20, false, false },
        { 400, 11, false, false },
        { 200, 100, false, false },
    };

    for (const auto& c : cases)
    {
        closed = 0;
        panel.mouseUp (mouseUpAt (panel, { (float) c.x, (float) c.y }, c.dragged));
        EXPECT_EQ (closed, c.closes ? 1 : 0) << c.x << ", " << c.y;
    }
}

TEST_F (DetailPanelTest, PriceTexts)
{
    struct Case
    {
        int cents;
        const char* currency;
        const char* text;
    };

    // Zero is free and any negative amount is shown as a dash. Whole amounts drop the decimals
    // (4900 gives 49), others keep two digits (5 gives 0.05, 150 gives 1.50), and thousands get no
    // separator.
    const Case cases[] = {
        { 0, "EUR", "Gratuit" },
        { -1, "EUR", "—" },
        { -4900, "EUR", "—" },
        { 1000, "EUR", "10 EUR" },
        { 4900, "EUR", "49 EUR" },
        { 4999, "EUR", "49.99 EUR" },
        { 5, "USD", "0.05 USD" },
        { 150, "CHF", "1.50 CHF" },
        { 123456, "EUR", "1234.56 EUR" },
    };

    for (const auto& c : cases)
    {
        auto p = demoProduct ("quilon-extra");
        p.priceCents = c.cents;
        p.currency = c.currency;
        EXPECT_EQ (DetailPanel::priceText (p), utf8 (c.text)) << c.cents;
    }
}

TEST_F (DetailPanelTest, ButtonsFollowTheCardsActionsAtFixedPlaces)
{
    // An installed version older than the product's own is what puts Update first.
    installAs ("brenta", "1.0.0");
    panel.show (demoProduct ("brenta"));

    const auto buttons = buttonsOf (panel);
    ASSERT_EQ (buttons.size(), 3);
    const juce::StringArray labels { utf8 ("Mettre à jour"), "Afficher", utf8 ("Désinstaller") };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (buttons[i]->getButtonText(), labels[i]);
        // Lefts are 32, 160 and 288: 120 wide with a gap of 8, so the third ends at 408 and leaves
        // the same margin of 32 on the right.
        EXPECT_EQ (buttons[i]->getBounds(), juce::Rectangle<int> (32 + 128 * i, 420, 120, 30));
        EXPECT_EQ (static_cast<bool> (buttons[i]->getProperties()[ButtonTags::primary]), i == 0);
    }

    // Unchanged labels keep the buttons; showing a product again always rebuilds them.
    panel.update();
    // The arrays hold pointers, so equality means the very same button objects survived, not just
    // equal labels.
    EXPECT_EQ (buttonsOf (panel), buttons);

    // Comparing pointers could not prove a rebuild, since a new button may be allocated at a freed
    // one's address. A property set on the old buttons can't carry over to new ones.
    for (auto* b : buttons)
        b->getProperties().set ("old", true);

    panel.show (demoProduct ("brenta"));
    const auto again = buttonsOf (panel);
    ASSERT_EQ (again.size(), 3);
    for (auto* b : again)
        EXPECT_FALSE (b->getProperties().contains ("old"));
}

TEST_F (DetailPanelTest, DuringAJobTheButtonsArePauseAndCancelThenAPrimaryCancel)
{
    panel.show (demoProduct ("tessel"));
    startJob ("tessel", "Téléchargement", 0.4);
    panel.update();

    // A download can be paused or cancelled.
    auto buttons = buttonsOf (panel);
    ASSERT_EQ (buttons.size(), 2);
    EXPECT_EQ (buttons[0]->getButtonText(), "Pause");
    EXPECT_EQ (buttons[1]->getButtonText(), "Annuler");

    // Once it is placing, only cancelled.
    startJob ("tessel", "Installation", 0.9);
    panel.update();
    buttons = buttonsOf (panel);
    ASSERT_EQ (buttons.size(), 1);
    EXPECT_EQ (buttons[0]->getButtonText(), "Annuler");
    EXPECT_TRUE (static_cast<bool> (buttons[0]->getProperties()[ButtonTags::primary]));
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (32, 420, 120, 30));

    // The job ends without a message and nothing was recorded as installed, so the panel goes back
    // to offering Install.
    endJob ("tessel", {});
    panel.update();
    ASSERT_EQ (buttonsOf (panel).size(), 1);
    EXPECT_EQ (buttonsOf (panel)[0]->getButtonText(), "Installer");

    // A product that offers nothing replaces the previous product's buttons with none.
    panel.show (demoProduct ("orsa"));
    EXPECT_TRUE (buttonsOf (panel).isEmpty());
    // The same switch again, this time with no update() between the two show() calls, so show()
    // alone must clear the buttons.
    panel.show (demoProduct ("tessel"));
    panel.show (demoProduct ("orsa"));
    EXPECT_TRUE (buttonsOf (panel).isEmpty());
}

//==============================================================================
TEST_F (DetailPanelTest, DrawsASquareHeaderTheCloseButtonAndTheDescription)
{
    panel.setLookAndFeel (&look);
    panel.show (demoProduct ("quilon"));
    const auto image = snapshot (panel);

    // The header is the artwork, square at the top corners.
    const auto header = canvas (440, 240);
    {
        juce::Graphics g (header);
        ProductCard::paintArtwork (g, panel.getProduct(), { 0.0f, 0.0f, 440.0f, 240.0f }, false);
    }
    // Both top corners would differ if the artwork were clipped to rounded ones, and (0, 239)
    // shows that the left border doesn't run over the header's last row.
    for (auto p : { juce::Point<int> (0, 0), { 439, 0 }, { 100, 200 }, { 0, 239 } })
        EXPECT_EQ (image.getPixelAt (p.x, p.y), header.getPixelAt (p.x, p.y)) << p.toString();

    // The close button: a dark disc with a white cross through its middle.
    EXPECT_LT (image.getPixelAt (395, 28).getBrightness(), header.getPixelAt (395, 28).getBrightness());
    EXPECT_GT (image.getPixelAt (408, 28).getBrightness(), 0.8f);

    // Below the header: the background, the left border, the rule at 380.
    EXPECT_EQ (image.getPixelAt (0, 600), Theme::line);
    // x 420 lies right of the text column, which ends at 408, so no letter can cover the
    // background there.
    EXPECT_EQ (image.getPixelAt (420, 600), Theme::bg);
    EXPECT_EQ (image.getPixelAt (200, 380), Theme::line);
    // The rule is inset: at x 20 it hasn't started yet.
    EXPECT_EQ (image.getPixelAt (20, 380), Theme::bg);

    // The description starts at y 470 in the text colour and stays within its column.
    const auto text = inkBounds (image, { 0, 460, 440, 176 }, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    // The ink begins a little under 470 because the tops of the letters sit below the top of their
    // line.
    EXPECT_NEAR (text.getY(), 473, 4);
    EXPECT_GE (text.getX(), 32);
    EXPECT_LE (text.getRight(), 408);

    // The look is detached so that the panel doesn't still point to it while the fixture is taken
    // apart.
    panel.setLookAndFeel (nullptr);
}

TEST_F (DetailPanelTest, EmptyDescriptionFallsBackToTheTagline)
{
    panel.setLookAndFeel (&look);
    auto p = demoProduct ("orsa");
    // Takes a new snapshot on each call, so it measures whatever show() displayed last.
    const auto textIn = [this] {
        return inkBounds (snapshot (panel), { 0, 460, 440, panel.getHeight() - 460 }, [] (juce::Colour c) { return near (c, Theme::text, 40); });
    };

    // With both texts empty the area must hold no ink, so the ink found in the second step can
    // only come from the tagline.
    p.description = {};
    p.tagline = {};
    panel.show (p);
    EXPECT_TRUE (textIn().isEmpty());

    p.tagline = "Une ligne";
    panel.show (p);
    EXPECT_FALSE (textIn().isEmpty());

    panel.setLookAndFeel (nullptr);
}

TEST_F (DetailPanelTest, ALongDescriptionScrollsToItsLastLineFromTheKeyboard)
{
    panel.setLookAndFeel (&look);
    // This reference is used across both show() calls, so the panel has to keep one viewport and
    // change only what it displays.
    auto& description = *dynamic_cast<juce::Viewport*> (findById (panel, "description"));
    const auto font = Theme::font (13.0f, false);

    auto p = demoProduct ("orsa");
    p.description = juce::String::repeatedString ("Une phrase assez longue pour remplir une ligne. ", 40) + "Fin.";
    panel.show (p);

    // Every line is there, none cut with an ellipsis, in a column under the buttons.
    const WrappedText whole (font, p.description, 376.0f, 1000);
    ASSERT_FALSE (whole.isCut());
    const auto page = description.getViewedComponent();
    // Rounded up, so a fractional line height can't cut off the bottom of the last line.
    EXPECT_EQ (page->getHeight(), juce::roundToInt (std::ceil (font.getHeight() * (float) whole.getLines().size())));
    EXPECT_EQ (page->getWidth(), 376);
    // Converted to the panel's coordinates, so the check holds whether the viewport is a direct
    // child or nested deeper.
    EXPECT_EQ (panel.getLocalArea (&description, description.getLocalBounds()).getY(), 470);
    EXPECT_TRUE (description.getVerticalScrollBar().isVisible());
    EXPECT_EQ (description.getVerticalScrollBar().getWidth(), ScrollingText::barWidth);

    // Down reads one line on, End reaches the last line, Home goes back; the keys travel up
    // from a focused button to the panel the same way.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (description.getViewPositionY(), juce::roundToInt (font.getHeight()));
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::endKey)));
    // The bottom edge of the view meets the bottom of the page, so the last line is fully visible.
    EXPECT_EQ (description.getViewPositionY() + description.getViewHeight(), page->getHeight());
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::downKey))) << "at the end, the key travels on";
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::homeKey)));
    EXPECT_EQ (description.getViewPositionY(), 0);

    // Another product starts at its top; a short text has no bar and leaves the keys alone.
    panel.keyPressed (juce::KeyPress (juce::KeyPress::endKey));
    p.description = "Court.";
    panel.show (p);
    EXPECT_EQ (description.getViewPositionY(), 0);
    EXPECT_FALSE (description.getVerticalScrollBar().isVisible());
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));

    panel.setLookAndFeel (nullptr);
}

TEST_F (DetailPanelTest, TheCloseButtonComesAfterTheActionsInTheTabOrderAndCloses)
{
    // Shown before the install on purpose: update() must replace the buttons, and the close button
    // must still come last in the tab order after the new ones are added.
    panel.show (demoProduct ("quilon"));
    installAs ("quilon", "1.0.0");
    panel.update();

    auto& close = *dynamic_cast<juce::Button*> (findById (panel, "closeButton"));
    std::vector<juce::Component*> expected;
    for (auto* b : buttonsOf (panel))
        expected.push_back (b);
    ASSERT_EQ (expected.size(), 2u) << "Update and Uninstall";
    expected.push_back (&close);
    // The traverser returns the components in the order Tab visits them, and the vectors compare
    // pointers in that order.
    EXPECT_EQ (juce::KeyboardFocusTraverser().getAllComponents (&panel), expected);

    EXPECT_EQ (close.getBounds(), juce::Rectangle<int> (392, 12, 32, 32));
    // Called directly, because this is the keyboard's path; mouse releases are handled by the
    // panel itself.
    close.onClick();
    EXPECT_EQ (closed, 1);

    // The mouse goes through it to the panel, which closes on any release in the square.
    EXPECT_EQ (panel.getComponentAt (400, 20), &panel);
}

TEST_F (DetailPanelTest, AnOpenPanelTakesItsProductsNewRecordAfterACatalogueRefresh)
{
    // This copy is edited below and adopted a second time, so both catalogues list the same id
    // with different records.
    auto quilon = demoProduct ("quilon");
    controller.adopt (catalogueJson ({ quilon }));
    installAs ("quilon", "1.1.0");
    panel.show (quilon);
    ASSERT_EQ (buttonsOf (panel)[0]->getButtonText(), utf8 ("Mettre à jour"));
    // The label will be the same after the refresh, so only this mark can tell an old button from
    // a new one.
    buttonsOf (panel)[0]->getProperties().set ("builtForTheOldRecord", true);

    // A refresh brings 1.3.0: Update must now install 1.3.0, so the panel acts on the new
    // record, with buttons built for it, although their labels stay the same.
    quilon.version = "1.3.0";
    // The items change along with the version, to show that the panel takes over the whole record.
    quilon.items = { Installer::Item { "Quilon.vst3", "vst3" } };
    controller.adopt (catalogueJson ({ quilon }));
    // Matching labels are not enough to keep the buttons here: update() must also notice that the
    // record changed, or a click would act on the old one.
    panel.update();

    EXPECT_EQ (panel.getProduct().version, "1.3.0");
    ASSERT_EQ (panel.getProduct().items.size(), 1);
    ASSERT_FALSE (buttonsOf (panel).isEmpty());
    EXPECT_FALSE (buttonsOf (panel)[0]->getProperties().contains ("builtForTheOldRecord"));
    EXPECT_EQ (buttonsOf (panel)[0]->getButtonText(), utf8 ("Mettre à jour"));

    // A product the catalogue no longer lists keeps what the panel showed.
    controller.adopt (catalogueJson ({ demoProduct ("fenwy") }));
    panel.update();
    EXPECT_EQ (panel.getProduct().version, "1.3.0");
}

TEST_F (DetailPanelTest, AnInstalledProductCanBeCheckedAndADamagedOneRepairedFromThePanelOnly)
{
    struct Case
    {
        const char* id;
        const char* installed; // the version recorded
        const char* line; // the product's outcome line
        // Expected labels in button order; the array comparison below is sensitive to order.
        juce::StringArray panel, card;
    };
    // Must outlive the table, which keeps only a raw pointer into this string.
    const auto damaged = juce::String::fromUTF8 ("1 fichier endommagé ou manquant.");
    // Repair and Verify appear in the panel's lists alone. Repair needs the damage line as well,
    // and at 0.1.0 Update takes the lead and Verify is not offered.
    const Case cases[] = {
        { "quilon", "current", "", { juce::String::fromUTF8 ("Désinstaller"), juce::String::fromUTF8 ("Vérifier") }, { juce::String::fromUTF8 ("Désinstaller") } },
        { "quilon", "current", damaged.toRawUTF8(), { juce::String::fromUTF8 ("Réparer"), juce::String::fromUTF8 ("Désinstaller"), juce::String::fromUTF8 ("Vérifier") }, { juce::String::fromUTF8 ("Désinstaller") } },
        { "fenwy", "current", "", { "Afficher", juce::String::fromUTF8 ("Désinstaller"), juce::String::fromUTF8 ("Vérifier") }, { "Afficher", juce::String::fromUTF8 ("Désinstaller") } },
        { "quilon", "0.1.0", "", { juce::String::fromUTF8 ("Mettre à jour"), juce::String::fromUTF8 ("Désinstaller") }, { juce::String::fromUTF8 ("Mettre à jour"), juce::String::fromUTF8 ("Désinstaller") } },
    };
    for (const auto& c : cases)
    {
        auto product = demoProduct (c.id);
        SCOPED_TRACE (juce::String (c.id) + " " + c.installed + " " + juce::String::fromUTF8 (c.line));
        // The word "current" in the table is swapped for the product's own version, so those rows
        // don't depend on the demo catalogue's numbers.
        installAs (product.id, juce::String (c.installed) == "current" ? product.version : juce::String (c.installed));
        // Runs for empty lines too: the last row reuses quilon and must not inherit the damage
        // message left by the second.
        endJob (product.id, juce::String::fromUTF8 (c.line));

        juce::StringArray panelLabels, cardLabels;
        // The extra argument asks for the panel's set of actions; leaving it out gives the card's
        // shorter one.
        for (const auto& action : ProductCard::actionsFor (controller, product, true))
            panelLabels.add (action.label);
        for (const auto& action : ProductCard::actionsFor (controller, product))
            cardLabels.add (action.label);
        EXPECT_EQ (panelLabels, c.panel);
        EXPECT_EQ (cardLabels, c.card);
    }
}
