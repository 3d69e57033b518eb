#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"
#include "ui/DetailPanel.h"
#include "ui/ProductCard.h"
#include "ui/ProductGrid.h"
#include "ui/UiFixture.h"

#include <memory>

namespace
{
/** Where the product's buttons are: on its card or in its detail panel. */
enum class Place
{
    card,
    panel
};

const char* nameOf (Place place)
{
    return place == Place::card ? "card" : "panel";
}
} // namespace

/** Two clicks in a row on whatever button lies under the pointer, on a card and in the
    detail panel, with real installs from a stand-in service on loopback (what is tested is
    what the buttons do, not the service's answers), on a clock the test moves: each double
    click does what its first click does. */
class DoubleClickTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::unique_ptr<Controller> controller;
    std::unique_ptr<ProductCard> card;
    std::unique_ptr<DetailPanel> panel;
    Place place = Place::card;
    Product quilon;

    void SetUp() override
    {
        juce::LocalisedStrings::setCurrentMappings (nullptr);
        const auto zip = ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/quilon.so", "plug-in").writeTo (tmp.root.getChildFile ("quilon.zip"));
        service.publish ("quilon", "Quilon", "1.3.0", zip, "Quilon.vst3");
        const auto orsaZip = ZipBuilder().file ("Orsa.vst3/Contents/x86_64-linux/orsa.so", "plug-in").writeTo (tmp.root.getChildFile ("orsa.zip"));
        service.publish ("orsa", "Orsa", "1.0.0", orsaZip, "Orsa.vst3");
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock()));

        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (waitUntil ([this] { return controller->activeTasks.load() == 0 && controller->signedIn.load(); }, 30000));
        quilon = productWithId (*controller, "quilon");
        ASSERT_EQ (quilon.version, "1.3.0");
    }

    void TearDown() override
    {
        panel.reset();
        card.reset();
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    /** Shows the product's buttons in this place, as a person just brought them up. */
    void showIn (Place where)
    {
        place = where;
        panel.reset();
        card.reset();

        if (place == Place::card)
        {
            card = std::make_unique<ProductCard> (*controller, quilon);
            card->setSize (300, 278);
        }
        else
        {
            panel = std::make_unique<DetailPanel> (*controller);
            panel->setSize (440, 636);
            panel->show (quilon);
        }

        // The person looks before the first click; the panel's new buttons have settled.
        clock.advance (ActionButton::settleMs);
    }

    /** The refresh the window makes four times a second. */
    void refresh()
    {
        if (card != nullptr)
            card->update();
        if (panel != nullptr)
            panel->update();
    }

    juce::Component& shown() { return card != nullptr ? static_cast<juce::Component&> (*card) : *panel; }

    /** The button at the place of the one the first click hit: the leftmost. */
    juce::TextButton* underPointer()
    {
        const auto buttons = buttonsOf (shown());
        return buttons.isEmpty() ? nullptr : buttons[0];
    }

    juce::TextButton* labelled (const char* text)
    {
        for (auto* b : buttonsOf (shown()))
            if (b->getButtonText() == utf8 (text))
                return b;
        return nullptr;
    }

    /** A press as a click or Return makes, handled through the message queue. */
    static bool press (juce::Button* button)
    {
        if (button == nullptr)
            return false;

        button->triggerClick();
        auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        return waitUntil ([done] { return done->load(); });
    }

    /** A second click 120 ms after the first, on what the refreshed place shows there. */
    bool secondClick()
    {
        refresh();
        clock.advance (120);
        return press (underPointer());
    }

    bool idle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0 && ! controller->job ("quilon").running; }, 60000);
    }

    juce::String installed() const { return controller->installedVersion (quilon); }

    void setInstalled (const juce::String& version)
    {
        if (version.isEmpty())
        {
            controller->uninstall (quilon);
            ASSERT_TRUE (idle());
        }
        else
        {
            ASSERT_TRUE (recordInstalled (*controller, "quilon", version, tmp.root.getChildFile ("system/vst3/Quilon.vst3")));
        }
        ASSERT_EQ (installed(), version);
    }
};

TEST_F (DoubleClickTest, TwoClicksOnInstallOrUpdateLeaveTheProductInstalledAtTheNewVersion)
{
    struct Case
    {
        const char* from; // installed version before, empty: not installed
        const char* label;
        bool slowDownload; // the second click lands on Cancel; otherwise on what follows the install
    };

    const Case cases[] = {
        { "", "Installer", true },
        { "", "Installer", false },
        { "1.2.0", "Mettre à jour", true },
        { "1.2.0", "Mettre à jour", false },
    };

    for (const auto where : { Place::card, Place::panel })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (nameOf (where)) + " " + utf8 (c.label) + (c.slowDownload ? " slow" : " fast"));
            setInstalled (c.from);
            showIn (where);

            if (c.slowDownload)
                service.holdPackages();

            ASSERT_TRUE (press (labelled (c.label)));

            if (c.slowDownload)
            {
                ASSERT_TRUE (waitUntil ([this] { return controller->job ("quilon").phase == utf8 ("Téléchargement"); }));
                refresh();
                ASSERT_NE (labelled ("Annuler"), nullptr);
                ASSERT_TRUE (secondClick());
                service.releasePackages();
                ASSERT_TRUE (idle());
            }
            else
            {
                ASSERT_TRUE (idle());
                ASSERT_TRUE (secondClick()); // on Uninstall, which took the button's place
            }

            ASSERT_TRUE (idle());
            refresh();
            EXPECT_EQ (installed(), "1.3.0");
            EXPECT_EQ (controller->job ("quilon").message, "");
            ASSERT_NE (labelled ("Désinstaller"), nullptr);
        }
    }
}

TEST_F (DoubleClickTest, TwoClicksOnCancelStopTheDownloadAndInstallNothing)
{
    for (const auto where : { Place::card, Place::panel })
    {
        SCOPED_TRACE (nameOf (where));
        setInstalled ({});
        showIn (where);
        service.holdPackages();

        ASSERT_TRUE (press (labelled ("Installer")));
        ASSERT_TRUE (waitUntil ([this] { return controller->job ("quilon").phase == utf8 ("Téléchargement"); }));

        // Cancel asks nothing: once settled, one click stops the download.
        refresh();
        clock.advance (ActionButton::settleMs);
        ASSERT_TRUE (press (labelled ("Annuler")));
        service.releasePackages();
        ASSERT_TRUE (idle());
        ASSERT_EQ (controller->job ("quilon").message, utf8 ("Annulé."));

        // The second click lands on Install, back in Cancel's place.
        ASSERT_TRUE (secondClick());
        ASSERT_TRUE (idle());
        EXPECT_FALSE (controller->job ("quilon").running);
        EXPECT_EQ (installed(), "");
        refresh();
        EXPECT_NE (labelled ("Installer"), nullptr);
    }
}

TEST_F (DoubleClickTest, UninstallTakesAConfirmingClickAfterTheFirstHasSettled)
{
    for (const auto where : { Place::card, Place::panel })
    {
        SCOPED_TRACE (nameOf (where));
        setInstalled ("1.3.0");
        showIn (where);

        // One click alone, or a double-click, only asks.
        ASSERT_TRUE (press (labelled ("Désinstaller")));
        ASSERT_TRUE (secondClick());
        ASSERT_TRUE (idle());
        EXPECT_EQ (installed(), "1.3.0");
        ASSERT_NE (labelled ("Confirmer"), nullptr);

        // A click on the question once it has settled uninstalls.
        clock.advance (ActionButton::settleMs);
        ASSERT_TRUE (press (labelled ("Confirmer")));
        ASSERT_TRUE (idle());
        EXPECT_EQ (installed(), "");
        EXPECT_EQ (controller->job ("quilon").message, "");
    }
}

TEST_F (DoubleClickTest, ReturnOnTheFocusedQuestionUninstallsAndAnUnansweredQuestionGoesAfterFourSeconds)
{
    for (const auto where : { Place::card, Place::panel })
    {
        SCOPED_TRACE (nameOf (where));
        setInstalled ("1.3.0");
        showIn (where);

        // Unanswered, the question goes; the label that comes back only asks again.
        ASSERT_TRUE (press (labelled ("Désinstaller")));
        clock.advance (ActionButton::confirmMs);
        ASSERT_TRUE (waitUntil ([this] { return labelled ("Désinstaller") != nullptr; }));
        clock.advance (ActionButton::settleMs);
        ASSERT_TRUE (press (labelled ("Désinstaller")));
        EXPECT_EQ (installed(), "1.3.0");
        auto* question = labelled ("Confirmer");
        ASSERT_NE (question, nullptr);

        // Return, as on the focused button, confirms.
        clock.advance (ActionButton::settleMs);
        static_cast<juce::Component*> (question)->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (waitUntil ([this] { return installed().isEmpty(); }, 30000));
        ASSERT_TRUE (idle());
    }
}

TEST_F (DoubleClickTest, ACardThatMovesIntoAnInstalledCardsPlaceIgnoresTheSecondClick)
{
    // "Disponibles": once Quilon is installed it leaves, and Orsa's card takes its place.
    ProductGrid grid (*controller);
    grid.setSize (700, 600);
    grid.show (CatalogueFilter::available, 0);
    grid.refresh();

    const auto cardsShown = [&grid] { return findAllOfType<ProductCard> (grid); };
    ASSERT_EQ (cardsShown().size(), 2);
    ASSERT_EQ (cardsShown()[0]->getProduct().id, "quilon");

    ASSERT_TRUE (press (buttonsOf (*cardsShown()[0])[0]));
    ASSERT_TRUE (idle());
    ASSERT_EQ (installed(), "1.3.0");
    ASSERT_TRUE (grid.refresh());
    ASSERT_EQ (cardsShown().size(), 1);
    ASSERT_EQ (cardsShown()[0]->getProduct().id, "orsa");

    // The second click of the double-click lands on Orsa's Install: nothing happens.
    clock.advance (120);
    ASSERT_TRUE (press (buttonsOf (*cardsShown()[0])[0]));
    ASSERT_TRUE (idle());
    const auto orsa = productWithId (*controller, "orsa");
    EXPECT_EQ (controller->installedVersion (orsa), "");
    EXPECT_FALSE (controller->job ("orsa").running);

    // A click once the card has settled installs it.
    clock.advance (ActionButton::settleMs);
    ASSERT_TRUE (press (buttonsOf (*cardsShown()[0])[0]));
    ASSERT_TRUE (waitUntil ([&] { return controller->activeTasks.load() == 0 && ! controller->job ("orsa").running; }, 60000));
    EXPECT_EQ (controller->installedVersion (orsa), "1.0.0");
}
