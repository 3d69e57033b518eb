/*
 * Draws product cards, detail panels and a sheet of loose controls, and saves each picture as a
 * PNG. Each test sizes the shared stage, puts components on it, takes a snapshot and passes it to
 * saveScreenshot, so a test fails when a picture cannot be written, not when it looks different.
 * Cards and panels are drawn once per language, inside a ScopedLanguage. Installs and jobs are
 * recorded in the fixture's controller before the components that show them are built.
 */
#include "screenshots/Screenshots.h"
#include "support/ScopedLanguage.h"
#include "ui/DetailPanel.h"
#include "ui/ProductCard.h"
#include "ui/UiFixture.h"

#include <BinaryData.h>

namespace
{
/** A stand-in for the window's background, holding what is shown. */
struct Stage : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (Theme::bg); }
};

/** The maker's logo, as the window's header shows it. */
struct MakerLogo : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        // Data that cannot be parsed as a drawable gives null, and nothing is drawn. The centred
        // placement keeps the logo's proportions, whatever the shape of the bounds.
        if (auto logo = juce::Drawable::createFromImageData (BinaryData::vlmlogo_svg, BinaryData::vlmlogo_svgSize))
            logo->drawWithin (g, getLocalBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
    }
};
} // namespace

struct Screenshots : public UiTest
{
    // Components without a look of their own take their parent's, so whatever is added to the
    // stage is drawn with this one.
    Screenshots() { stage.setLookAndFeel (&look); }
    // JUCE does not own a look that is set on a component, and asserts if one is destroyed while
    // still in use, so the stage lets go of it first.
    ~Screenshots() override { stage.setLookAndFeel (nullptr); }

    Stage stage;

    /** The four interface languages, each picture named after its own: "cards-de.png". */
    static constexpr const char* languages[] = { "fr", "en", "es", "de" };

    static juce::String named (const char* picture, const char* language) { return juce::String (picture) + "-" + language + ".png"; }

    /** A download of 2,6 Go with 42 % in hand at 23 Mo/s, a minute from its end. */
    void downloading (const juce::String& id)
    {
        // The fraction and the byte counts are given separately and must agree: 1 092 000 000 / 2
        // 600 000 000 = 0.42. The text is translated here, so the language has to be set before
        // the call.
        startJob (id, juce::translate (utf8 ("Téléchargement")).toRawUTF8(), 0.42);
        controller.setJob (id, [] (Job& j) { j.transfer = { true, 1'092'000'000, 2'600'000'000, 23.0e6, 60.0 }; });
    }
};

TEST_F (Screenshots, CardsInEveryState)
{
    installAs ("quilon", "1.2.0");
    installAs ("mirel-blk", "0.9.0");
    installAs ("brenta", "1.0.3");

    auto placeholder = demoProduct ("mirel-blk");
    placeholder.id = "sable";
    placeholder.name = "Sable";
    // A copy under its own id, so that the failed job set below does not land on the product it
    // was copied from.
    auto failed = demoProduct ("quilon-extra");
    failed.id = "quilon-extra-beta";
    failed.name = "Quilon Extra Beta";

    juce::Array<Product> shown;
    for (const auto& id : demoIds())
        shown.add (demoProduct (id));
    shown.add (placeholder);
    shown.add (failed);

    // A cell is a 300 x 278 card plus a gap of 16, after a margin of 24. The stage, 972 x 906,
    // holds three rows of three: a tenth card would start at y = 906, just out of the picture.
    stage.setSize (24 + 3 * 316, 24 + 3 * 294);

    for (const auto* language : languages)
    {
        const ScopedLanguage scoped (language);
        juce::OwnedArray<ProductCard> cards;

        // Jobs keep their texts in the language they were set in, as the controller sets them.
        downloading ("fenwy");
        endJob ("tessel", juce::translate (utf8 ("Annulé.")));
        endJob (failed.id, juce::translate (utf8 ("Le fichier est corrompu (somme de contrôle différente). Rien n'a été installé.")));

        for (int i = 0; i < shown.size(); ++i)
        {
            auto* card = cards.add (new ProductCard (controller, shown[i]));
            // Filled row by row: card 4 goes to column 1, row 1, at (340, 318).
            card->setBounds (24 + (i % 3) * 316, 24 + (i / 3) * 294, 300, 278);
            stage.addAndMakeVisible (card);
        }

        EXPECT_TRUE (saveScreenshot (snapshot (stage), named ("cards", language)));
        // The stage does not own the cards, which the array deletes at the end of the pass.
        // Emptying it here gives the next language a bare stage.
        stage.removeAllChildren();
    }
}

TEST_F (Screenshots, DetailPanels)
{
    installAs ("brenta", "1.0.0");
    installAs ("mirel-blk", "1.0.0");
    startJob ("fenwy", "Extraction", 0.88);

    // Pairs a product with the start of its picture's name: "panel-orsa" in German is saved as
    // "panel-orsa-de.png".
    struct Shot
    {
        const char* id;
        const char* file;
    };

    for (const auto* language : languages)
    {
        const ScopedLanguage scoped (language);
        // Set again in each pass because its text is translated when the job is set, unlike the
        // fixed text of the extraction above.
        downloading ("tessel");
        for (const auto& shot : { Shot { "quilon-extra", "panel-quilon-extra" },
                                  Shot { "brenta", "panel-brenta" },
                                  Shot { "fenwy", "panel-fenwy-running" },
                                  Shot { "tessel", "panel-tessel-downloading" },
                                  Shot { "orsa", "panel-orsa" },
                                  Shot { "mirel-blk", "panel-mirel-blk" } })
        {
            // The panel sits on the window's right side, below the 44-px header.
            DetailPanel panel (controller);
            stage.setSize (440, 636);
            panel.setBounds (stage.getLocalBounds());
            stage.addAndMakeVisible (panel);
            // The catalogue gives one of them its package's sizes.
            auto product = demoProduct (shot.id);
            if (product.id == "quilon-extra")
            {
                product.downloadSize = 1'200'000'000;
                product.installedSize = 2'300'000'000;
            }
            panel.show (product);

            EXPECT_TRUE (saveScreenshot (snapshot (stage), named (shot.file, language)));
            // The panel is a local that ends with this pass, so it leaves the stage before the
            // next one is added.
            stage.removeChildComponent (&panel);
        }
    }
}

// Drawn once, with no language in the picture's name, because the labels are literals that do not
// go through the translations.
TEST_F (Screenshots, Controls)
{
    stage.setSize (560, 206);

    juce::OwnedArray<juce::Component> controls;
    // The array owns the control and the stage merely shows it, so callers pass a new object and
    // never delete it.
    const auto add = [&] (juce::Component* c, juce::Rectangle<int> bounds) {
        controls.add (c);
        c->setBounds (bounds);
        stage.addAndMakeVisible (c);
    };

    const char* icons[] = { "plugins", "reaktor", "updates", "shop", "news", "support", "signout" };
    // The count must match the icons array. The last row starts at 12 + 6 * 26 = 168 and ends at
    // 192, inside the stage's 206.
    for (int i = 0; i < 7; ++i)
    {
        auto* link = new juce::TextButton (icons[i]);
        link->getProperties().set (ButtonTags::flat, true);
        link->getProperties().set (ButtonTags::left, true);
        link->getProperties().set (ButtonTags::icon, icons[i]);
        link->getProperties().set (ButtonTags::underline, i == 0);
        link->setToggleState (i == 0, juce::dontSendNotification);
        add (link, { 20, 12 + i * 26, 140, 24 });
    }

    auto* primary = new juce::TextButton ("Installer");
    primary->getProperties().set (ButtonTags::primary, true);
    add (primary, { 190, 20, 120, 30 });
    add (new juce::TextButton (utf8 ("Désinstaller")), { 318, 20, 120, 30 });
    auto* disabled = new juce::TextButton ("Annuler");
    disabled->setEnabled (false);
    add (disabled, { 446, 20, 100, 30 });

    auto* field = new juce::TextEditor();
    field->setTextToShowWhenEmpty ("E-mail", Theme::faint);
    add (field, { 190, 66, 356, 34 });

    auto* box = new juce::ToggleButton (utf8 ("Je veux recevoir les nouvelles de Velmora par e-mail, deux fois par mois au plus."));
    box->setToggleState (true, juce::dontSendNotification);
    add (box, { 190, 116, 356, 40 });

    add (new MakerLogo(), { 190, 166, 40, 24 });
    add (new MakerLogo(), { 250, 160, 120, 36 });

    EXPECT_TRUE (saveScreenshot (snapshot (stage), "controls.png"));
}
