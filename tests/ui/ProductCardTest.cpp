/*
 * Checks how a product's install state becomes the buttons and texts of its card, and what clicks
 * on the card set off. The tests put a product into a state through the controller's registry and
 * jobs, then compare the static actionsFor and stateLine, or a card built for the product, with
 * the expected labels. A card that already exists takes up a later change when update() is called,
 * so tests that change the state afterwards call it themselves. The test of real clicks builds its
 * own controller, with a service that holds requests and a clock moved by hand.
 */
#include "ui/ProductCard.h"
#include "core/Translations.h"
#include "support/HoldingService.h"
#include "support/ManualClock.h"
#include "ui/UiFixture.h"

namespace
{
// Reduces the actions to their labels, keeping the order, because the order decides which button
// stands first on the card and may be the primary one.
juce::StringArray labelsOf (const ProductCard::ActionList& actions)
{
    juce::StringArray labels;
    for (const auto& a : actions)
        labels.add (a.label);
    return labels;
}

// The mark is a property on the button; one that was never marked reads as false, so plain buttons
// need no property at all.
bool isPrimary (const juce::Button* b)
{
    return static_cast<bool> (b->getProperties().getWithDefault (ButtonTags::primary, false));
}

/** A product in a known situation, for the tables below. */
enum class Situation
{
    downloading,
    placing,
    paused,
    waiting,
    unavailable,
    notInstalled,
    installed,
    updateAvailable
};
} // namespace

struct ProductCardTest : public UiTest
{
    /** Puts the product into the situation through the registry and its job. */
    Product arrange (Product p, Situation s)
    {
        // The first four situations are made with a job, unavailable by changing the product
        // itself, and the last two with a registry entry. A product with neither job nor entry is
        // already notInstalled.
        switch (s)
        {
            case Situation::downloading:
                startJob (p.id, "Téléchargement", 0.42);
                break;
            case Situation::placing:
                // Just the phase and the progress differ from downloading, yet the table below
                // expects Pause to be gone and Annuler to stay.
                startJob (p.id, "Installation", 0.9);
                break;
            case Situation::paused:
                startJob (p.id, "En pause", 0.42);
                // Comes after startJob because it adds the flag to the job already there, leaving
                // its phase and progress as they were set.
                controller.setJob (p.id, [] (Job& j) { j.paused = true; });
                break;
            case Situation::waiting:
                startJob (p.id, "En attente", 0.42);
                controller.setJob (p.id, [] (Job& j) { j.waiting = true; });
                break;
            case Situation::unavailable:
                p.onMac = false;
                break;
            case Situation::notInstalled:
                break;
            case Situation::installed:
                installAs (p.id, p.version);
                break;
            case Situation::updateAvailable:
                installAs (p.id, "0.1.0");
                break;
        }
        // The product came in by value, so the change made for unavailable reaches the caller
        // through this return alone.
        return p;
    }
};

TEST_F (ProductCardTest, OffersTheActionsTheInstallStateAllowsOnButtonsSizedForTheCard)
{
    struct Case
    {
        Situation situation;
        const char* category;
        juce::StringArray labels;
        bool firstPrimary;
    };

    // Rows that share a situation but not a category show what the category adds: a reaktor
    // product gains Afficher once a version is installed, and gains nothing while downloading or
    // before installing. No button is primary while a job is present.
    const Case cases[] = {
        { Situation::downloading, "plugin", { "Pause", "Annuler" }, false },
        { Situation::downloading, "reaktor", { "Pause", "Annuler" }, false },
        { Situation::placing, "plugin", { "Annuler" }, false },
        { Situation::paused, "plugin", { "Reprendre", "Annuler" }, false },
        { Situation::waiting, "app", { "Annuler" }, false },
        { Situation::unavailable, "plugin", {}, false },
        { Situation::notInstalled, "plugin", { "Installer" }, true },
        { Situation::notInstalled, "reaktor", { "Installer" }, true },
        { Situation::installed, "plugin", { utf8 ("Désinstaller") }, true },
        { Situation::installed, "reaktor", { "Afficher", utf8 ("Désinstaller") }, true },
        { Situation::updateAvailable, "app", { utf8 ("Mettre à jour"), utf8 ("Désinstaller") }, true },
        { Situation::updateAvailable, "reaktor", { utf8 ("Mettre à jour"), "Afficher", utf8 ("Désinstaller") }, true },
    };

    // On the grid's 300-px card the buttons share 268 px with 8-px gaps.
    const std::map<int, int> widthFor { { 1, 268 }, { 2, 130 }, { 3, 84 } };

    int n = 0;
    for (const auto& c : cases)
    {
        auto p = demoProduct ("fenwy");
        // A fresh id for each row, case0, case1 and so on, keeps the registry entry or job of one
        // row from showing in the next, as nothing is undone between rows.
        p.id = "case" + juce::String (n++);
        p.category = c.category;
        p = arrange (p, c.situation);
        SCOPED_TRACE (p.id + " " + c.labels.joinIntoString (","));

        EXPECT_EQ (labelsOf (ProductCard::actionsFor (controller, p)), c.labels);

        ProductCard card (controller, p);
        card.setSize (300, 278);
        const auto buttons = buttonsOf (card);
        // Stops the test before the loop pairs buttons with labels by index. The unavailable row
        // has no buttons, so the loop does not run and widthFor needs no entry for 0.
        ASSERT_EQ (buttons.size(), c.labels.size());

        for (int i = 0; i < buttons.size(); ++i)
        {
            EXPECT_EQ (buttons[i]->getButtonText(), c.labels[i]);
            EXPECT_EQ (isPrimary (buttons[i]), i == 0 && c.firstPrimary);
            // Each button starts one width and one gap after the last. Three buttons are (268 - 2
            // * 8) / 3 = 84 wide and start at 16, 108 and 200, so the last ends at 284, 16 short
            // of the card's edge.
            EXPECT_EQ (buttons[i]->getBounds(),
                       juce::Rectangle<int> (16 + i * (widthFor.at (buttons.size()) + 8), 234, widthFor.at (buttons.size()), 28));
        }
    }
}

TEST_F (ProductCardTest, StateLineFollowsTheJobAndTheRegistry)
{
    auto p = demoProduct ("quilon"); // catalogue version 1.2.0
    auto elsewhere = demoProduct ("orsa");

    EXPECT_EQ (ProductCard::stateLine (controller, elsewhere), utf8 ("Bientôt"));
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("Non installé"));

    installAs ("quilon", "1.2.0");
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("Installé · v1.2.0"));

    // Versions compare part by part as numbers: 10 is above 2, so 1.10 is newer than 1.2.0,
    // whereas comparing the text would put it first and offer an update.
    installAs ("quilon", "1.10"); // newer than the catalogue's: still just installed
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("Installé · v1.10"));

    installAs ("quilon", "1.1.9");
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("v1.1.9 → v1.2.0"));

    // The same product read "Bientôt" above. A registry entry outranks not being offered here, so
    // the line shows the versions instead.
    installAs ("orsa", "0.9"); // installed by us earlier, though no longer offered here
    EXPECT_EQ (ProductCard::stateLine (controller, elsewhere), utf8 ("v0.9 → v1.0.0"));

    // The registry still holds 1.1.9 for this product, so the phase appearing here shows that a
    // running job outranks the version line.
    startJob ("quilon", "Téléchargement", 0.3);
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("Téléchargement"));

    ProductCard card (controller, p);
    EXPECT_EQ (card.stateText(), utf8 ("Téléchargement"));
}

TEST_F (ProductCardTest, TextsFollowTheInterfaceLanguage)
{
    // JUCE takes ownership of the mappings object, so it must not be deleted here. It is set
    // before the first text is asked for, as the texts are translated when they are made.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor ("en"), false));

    const auto p = demoProduct ("brenta");
    EXPECT_EQ (ProductCard::stateLine (controller, demoProduct ("orsa")), "Coming soon");
    EXPECT_EQ (labelsOf (ProductCard::actionsFor (controller, p)), juce::StringArray { "Install" });

    installAs ("brenta", "1.0.0");
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("v1.0.0 → v1.0.3"));
    EXPECT_EQ (labelsOf (ProductCard::actionsFor (controller, p)), (juce::StringArray { "Update", "Show", "Uninstall" }));

    installAs ("brenta", "1.0.3");
    EXPECT_EQ (ProductCard::stateLine (controller, p), utf8 ("Installed · v1.0.3"));
}

TEST_F (ProductCardTest, ButtonsSurviveUpdatesUntilTheirLabelsChange)
{
    installAs ("brenta", "1.0.0");
    ProductCard card (controller, demoProduct ("brenta"));
    card.setSize (300, 278);

    const auto before = buttonsOf (card);
    ASSERT_EQ (before.size(), 3);
    before[1]->setBounds (0, 0, 5, 5); // a layout would put it back

    card.update();
    card.update();
    // The arrays hold pointers, so equality means the very same button objects are still there,
    // not new ones with the same labels. Replacing a button between press and release would lose
    // the click.
    EXPECT_EQ (buttonsOf (card), before);
    EXPECT_EQ (before[1]->getBounds(), juce::Rectangle<int> (0, 0, 5, 5));

    // Same labels, different count: rebuilt all the same.
    card.setActions ({ { "Afficher", {} } }, true);
    card.setActions ({ { "Afficher", {} } }, true);
    // The first call goes from three buttons to one, and the second repeats the same single label:
    // it must leave one button and not add another. The pointers in before are not used from here
    // on, as those buttons have been replaced.
    ASSERT_EQ (buttonsOf (card).size(), 1);

    startJob ("brenta", "Extraction", 0.88);
    card.update();
    const auto running = buttonsOf (card);
    ASSERT_EQ (running.size(), 1);
    EXPECT_EQ (running[0]->getButtonText(), "Annuler");
    EXPECT_FALSE (isPrimary (running[0]));
    // One button takes the full 268 px although the card was not resized, so update has to lay out
    // the buttons it rebuilds.
    EXPECT_EQ (running[0]->getBounds(), juce::Rectangle<int> (16, 234, 268, 28));

    // The registry entry for 1.0.0 outlived the job, so the three actions of an available update
    // come back, the first one primary again.
    endJob ("brenta", {});
    card.update();
    const auto after = buttonsOf (card);
    ASSERT_EQ (after.size(), 3);
    EXPECT_TRUE (isPrimary (after[0]));
    EXPECT_FALSE (isPrimary (after[1]) || isPrimary (after[2]));
}

TEST_F (ProductCardTest, ButtonsCallTheControllerForTheirProduct)
{
    // The service holds the install at its first step for the test to look.
    HoldingService service;
    // Set before the controller is built, so that it starts out with the service's address. Locals
    // go in reverse order, so the controller is destroyed while the clock, this variable and the
    // service still exist.
    const ScopedEnvironment api ("VLM_API", service.base().c_str());
    ManualClock clock; // times the uninstall's confirming click
    auto outside = interfaceEnvironment (tmp.root, credentials);
    outside.clock = clock.clock();
    Controller hub { std::move (outside) };

    ProductCard fresh (hub, demoProduct ("tessel"));
    // The entry has to be recorded before the card below is built, since the card makes its
    // buttons from the state it finds then.
    ASSERT_TRUE (recordInstalled (hub, "quilon", "1.2.0", tmp.root.getChildFile ("quilon")));
    ProductCard installed (hub, demoProduct ("quilon"));

    // triggerClick posts a message instead of calling the handler, so the effect is waited for and
    // not checked straight away.
    buttonsOf (fresh)[0]->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return hub.job ("tessel").running; }));
    EXPECT_EQ (hub.job ("tessel").phase, utf8 ("Préparation"));
    EXPECT_EQ (hub.activeTasks.load(), 1);

    fresh.update();
    EXPECT_EQ (fresh.stateText(), utf8 ("Préparation"));
    ASSERT_EQ (buttonsOf (fresh).size(), 1);

    // The uninstall does not wait behind the held install. It asks first; the click on the
    // question, once settled, uninstalls.
    buttonsOf (installed)[0]->triggerClick(); // Uninstall
    EXPECT_TRUE (waitUntil ([&] { return buttonsOf (installed)[0]->getButtonText() == "Confirmer"; }));
    // Moves the manual clock past the time in which a click on the question does not yet count,
    // without a real delay. The button is then looked up again, since the change of label may have
    // replaced it.
    clock.advance (ActionButton::settleMs);
    buttonsOf (installed)[0]->triggerClick();
    EXPECT_TRUE (waitUntil ([&] { return hub.installedVersion (demoProduct ("quilon")).isEmpty(); }));
    EXPECT_FALSE (hub.job ("quilon").running);
    EXPECT_EQ (hub.job ("quilon").message, "");
    // The install is still held at this point although the uninstall has finished, which proves
    // that the two did not queue behind each other.
    EXPECT_TRUE (hub.job ("tessel").running);

    service.release();
    // Waiting for the count to reach zero makes sure the install has ended before its job is read
    // and before the locals it uses are destroyed.
    EXPECT_TRUE (waitUntil ([&] { return hub.activeTasks.load() == 0; }));
    EXPECT_FALSE (hub.job ("tessel").running);
    EXPECT_TRUE (hub.job ("tessel").message.isNotEmpty()); // the service refused
}

TEST_F (ProductCardTest, AClickAnywhereOnTheCardOutsideItsButtonsOpensTheProduct)
{
    ProductCard card (controller, demoProduct ("fenwy"));
    card.setSize (300, 278);

    juce::StringArray opened;
    // Calling an empty std::function throws, so the card has to test onOpen before it reports a
    // click.
    card.mouseUp (mouseUpAt (card, { 20.0f, 149.0f })); // no owner yet: nothing happens
    card.onOpen = [&] (const Product& p) { opened.add (p.id); };

    struct Case
    {
        float y;
        bool dragged;
        bool opens;
    };

    // The artwork, the name, the state line and the note below it; a drag opens nothing.
    const Case cases[] = { { 0.0f, false, true }, { 149.0f, false, true }, { 150.0f, false, true }, { 168.0f, false, true }, { 200.0f, false, true }, { 277.0f, false, true }, { 100.0f, true, false }, { 200.0f, true, false } };

    for (const auto& c : cases)
    {
        opened.clear();
        // The event goes straight to the card, without a search for the component under the point.
        // The heights run from 0 to 277, the last row of a 278 px card, and 200 appears with and
        // without a drag so that the drag alone makes the difference.
        card.mouseUp (mouseUpAt (card, { 120.0f, c.y }, c.dragged));
        EXPECT_EQ (opened, c.opens ? juce::StringArray { "fenwy" } : juce::StringArray()) << "y " << c.y;
    }

    EXPECT_EQ (card.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}
