#include "ui/JobProgress.h"
#include "core/SizeText.h"
#include "installer/SpaceCheck.h"
#include "support/ScopedLanguage.h"
#include "ui/DetailPanel.h"
#include "ui/ProductCard.h"
#include "ui/UiFixture.h"
#include "ui/WrappedText.h"

// A running job's bar, percentage and transfer line, alike on the card and in the panel, and
// the panel's sizes before an install.

namespace
{
constexpr juce::int64 jobProgressMB = 1000 * 1000;

/** A download of 2,6 Go with 1,1 Go in hand, at a steady 23 Mo/s. */
Job jobProgressDownloading()
{
    Job j;
    j.phase = juce::String::fromUTF8 ("Téléchargement");
    j.running = true;
    j.transfer = { true, 1100 * jobProgressMB, 2600 * jobProgressMB, 23.0 * jobProgressMB, 60.0 };
    j.progress = 1100.0 / 2600.0;
    return j;
}

bool jobProgressFill (juce::Colour c) { return near (c, Theme::text, 24); }
bool jobProgressInk (juce::Colour c, juce::Colour on) { return ! near (c, on, 6); }
} // namespace

struct JobProgressTest : public UiTest
{
    void setJob (const Job& j)
    {
        controller.setJob ("quilon", [&] (Job& stored) { stored = j; });
    }

    juce::Image card()
    {
        ProductCard c (controller, demoProduct ("quilon"));
        c.setLookAndFeel (&look);
        c.setSize (300, 278);
        auto image = snapshot (c);
        c.setLookAndFeel (nullptr);
        return image;
    }

    juce::Image panel (const Product& p)
    {
        DetailPanel d (controller);
        d.setLookAndFeel (&look);
        d.setSize (440, 636);
        d.show (p);
        auto image = snapshot (d);
        d.setLookAndFeel (nullptr);
        return image;
    }
};

TEST_F (JobProgressTest, TheCardAndThePanelShowTheSameShareOfTheDownload)
{
    auto j = jobProgressDownloading();
    setJob (j);
    EXPECT_EQ (JobProgress::headline (j), juce::String::fromUTF8 ("Téléchargement  42 %"));

    // Of a size nobody gave, there is no share to show.
    auto unsized = j;
    unsized.transfer.total = 0;
    unsized.progress = 0.0;
    EXPECT_EQ (JobProgress::headline (unsized), juce::String::fromUTF8 ("Téléchargement"));

    // The same share of each bar is filled: 268 px on the card, 376 in the panel.
    const auto cardFill = inkBounds (card(), { 0, 188, 300, 5 }, jobProgressFill);
    EXPECT_NEAR (cardFill.getX(), 16, 1);
    EXPECT_NEAR (cardFill.getRight(), 16 + 268.0 * j.progress, 1.5);

    const auto panelImage = panel (demoProduct ("quilon"));
    const auto panelFill = inkBounds (panelImage, { 0, 407, 440, 5 }, jobProgressFill);
    EXPECT_NEAR (panelFill.getX(), 32, 1);
    EXPECT_NEAR (panelFill.getRight(), 32 + 376.0 * j.progress, 1.5);

    // The panel's percentage above its bar, its transfer line under the buttons.
    EXPECT_FALSE (inkBounds (panelImage, { 32, 386, 376, 18 }, [] (juce::Colour c) { return jobProgressInk (c, Theme::bg); }).isEmpty());
    const auto line = inkBounds (panelImage, { 1, 452, 439, 16 }, [] (juce::Colour c) { return jobProgressInk (c, Theme::bg); });
    EXPECT_GE (line.getX(), 32);
    EXPECT_GT (line.getWidth(), 150);

    // Held, paused or waiting, it says how far it came.
    auto held = j;
    held.transfer = {};
    held.paused = true;
    held.phase = juce::String::fromUTF8 ("En pause");
    EXPECT_EQ (JobProgress::headline (held), juce::String::fromUTF8 ("En pause · 42 %"));
    held.paused = false;
    held.waiting = true;
    held.phase = juce::String::fromUTF8 ("En attente");
    EXPECT_EQ (JobProgress::headline (held), juce::String::fromUTF8 ("En attente · 42 %"));
    held.progress = 0.0; // kept bytes of a size nobody gave
    EXPECT_EQ (JobProgress::headline (held), juce::String::fromUTF8 ("En attente"));

    // After the download: the phase's own words, a full bar, no transfer line.
    j.transfer = {};
    j.progress = 1.0;
    j.phase = juce::String::fromUTF8 ("Vérification");
    setJob (j);
    EXPECT_EQ (JobProgress::headline (j), juce::String::fromUTF8 ("Vérification"));
    EXPECT_NEAR (inkBounds (card(), { 0, 188, 300, 5 }, jobProgressFill).getRight(), 284, 1.5);
    EXPECT_TRUE (inkBounds (card(), { 0, 216, 300, 14 }, [] (juce::Colour c) { return jobProgressInk (c, Theme::card); }).isEmpty());
    EXPECT_TRUE (inkBounds (panel (demoProduct ("quilon")), { 1, 452, 439, 16 }, [] (juce::Colour c) { return jobProgressInk (c, Theme::bg); }).isEmpty());
}

TEST_F (JobProgressTest, TheCardKeepsTheWholePartsOfTheTransferLineThatFitItsWidth)
{
    const auto transfer = jobProgressDownloading().transfer;
    const auto font = Theme::font (10.0f, false);
    const auto whole = vlm::SizeText::transferParts (transfer.received, transfer.total, transfer.bytesPerSecond, transfer.secondsLeft);
    ASSERT_EQ (whole.size(), 3);

    struct Case
    {
        float width;
        int parts;
    };
    const auto widthOf = [&] (int parts) {
        juce::StringArray first;
        for (int i = 0; i < parts; ++i)
            first.add (whole[i]);
        return font.getStringWidthFloat (first.joinIntoString (vlm::SizeText::separator()));
    };
    const Case cases[] = { { widthOf (3), 3 }, { widthOf (3) - 1.0f, 2 }, { widthOf (2), 2 }, { widthOf (1), 1 }, { widthOf (1) - 1.0f, 0 } };

    for (const auto& c : cases)
    {
        juce::StringArray expected;
        for (int i = 0; i < c.parts; ++i)
            expected.add (whole[i]);
        EXPECT_EQ (JobProgress::transferLine (transfer, font, c.width), expected.joinIntoString (vlm::SizeText::separator())) << c.width;
    }

    EXPECT_EQ (JobProgress::transferLine ({}, font, 1000.0f), "");
}

TEST_F (JobProgressTest, EveryNewTextFitsItsPlaceInEveryLanguage)
{
    // The widest figures each text can hold.
    const auto widest = 888 * jobProgressMB;
    const auto cardFont = Theme::font (10.0f, false), panelFont = Theme::font (11.0f, false);

    for (const auto* language : { "fr", "en", "es", "de" })
    {
        const ScopedLanguage scoped (language);

        // The panel shows the whole transfer line and the whole sizes line in its column; the
        // card at least the bytes, and with a short time left, the speed too.
        for (const auto seconds : { 5.0, 55.0, 59.0 * 60.0, 9.0 * 3600.0 + 55.0 * 60.0 })
        {
            const Job::Transfer t { true, widest, widest, 888.0 * (double) jobProgressMB, seconds };
            const auto parts = vlm::SizeText::transferParts (t.received, t.total, t.bytesPerSecond, t.secondsLeft);
            EXPECT_EQ (JobProgress::transferLine (t, panelFont, 376.0f), parts.joinIntoString (vlm::SizeText::separator())) << language << " " << seconds;
            EXPECT_TRUE (JobProgress::transferLine (t, cardFont, 268.0f).startsWith (parts[0] + vlm::SizeText::separator() + parts[1])) << language;
        }

        const auto sizes = vlm::SizeText::sizesLine (widest, widest);
        EXPECT_LE (panelFont.getStringWidthFloat (sizes), 376.0f) << language << ": " << sizes;

        // The card's outcome lines: two of them for the message of a full disk.
        const auto message = SpaceCheck::shortfallMessage (juce::File ("/home"), widest, widest);
        EXPECT_FALSE (WrappedText (cardFont, message, 268.0f, 2).isCut()) << language << ": " << message;

        // A repair's outcomes, on two lines at most.
        for (const auto* line : { "Le paquet a changé sur le serveur pendant la réparation. Réessaie.", "Réparé. Le produit a été réinstallé en entier." })
        {
            const auto text = juce::translate (juce::String::fromUTF8 (line));
            EXPECT_FALSE (WrappedText (cardFont, text, 268.0f, 2).isCut()) << language << ": " << text;
        }

        // The percentage of the longest download phase name, and of a repair's.
        for (const auto* phase : { "Téléchargement", "Réparation" })
        {
            auto j = jobProgressDownloading();
            j.phase = juce::translate (juce::String::fromUTF8 (phase));
            j.progress = 1.0;
            EXPECT_LE (cardFont.getStringWidthFloat (JobProgress::headline (j)), 268.0f) << language << ": " << phase;
        }
    }
}

TEST_F (JobProgressTest, ThePanelShowsTheSizesBeforeAnInstallAndNothingWithoutThem)
{
    const auto lineInk = [] (const juce::Image& image) {
        return inkBounds (image, { 1, 452, 439, 16 }, [] (juce::Colour c) { return jobProgressInk (c, Theme::bg); });
    };

    auto p = demoProduct ("quilon");
    EXPECT_TRUE (lineInk (panel (p)).isEmpty());

    p.downloadSize = 1200 * jobProgressMB;
    p.installedSize = 2300 * jobProgressMB;
    const auto both = lineInk (panel (p));
    EXPECT_GE (both.getX(), 32);
    EXPECT_NEAR (both.getWidth(), Theme::font (11.0f, false).getStringWidthFloat (vlm::SizeText::sizesLine (p.downloadSize, p.installedSize)), 4.0f);

    p.installedSize = 0;
    EXPECT_LT (lineInk (panel (p)).getWidth(), both.getWidth());
}

namespace
{
/** Keeps the areas a component is asked to repaint: JUCE hands them to its cached image. */
struct JobProgressRepaints : public juce::CachedComponentImage
{
    explicit JobProgressRepaints (juce::RectangleList<int>& areasToUse) : areas (areasToUse) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return areas.add ({ 0, 0, 100000, 100000 }), true; }
    bool invalidate (const juce::Rectangle<int>& area) override { return areas.add (area), true; }
    void releaseResources() override {}

    juce::RectangleList<int>& areas;
};
} // namespace

TEST_F (JobProgressTest, ADownloadsNewFiguresRepaintOnlyWhereTheyAreDrawn)
{
    auto j = jobProgressDownloading();
    setJob (j);

    ProductCard c (controller, demoProduct ("quilon"));
    c.setSize (300, 278);
    c.setVisible (true);
    DetailPanel d (controller);
    d.setSize (440, 636);
    d.show (demoProduct ("quilon"));

    juce::RectangleList<int> onCard, inPanel;
    c.setCachedComponentImage (new JobProgressRepaints (onCard));
    d.setCachedComponentImage (new JobProgressRepaints (inPanel));
    onCard.clear();
    inPanel.clear();

    // A quarter of a second later: more bytes, a new speed and time left.
    j.transfer.received += 5 * jobProgressMB;
    j.transfer.bytesPerSecond = 22.0 * jobProgressMB;
    j.progress = (double) j.transfer.received / (double) j.transfer.total;
    setJob (j);
    c.update();
    d.update();

    // The artwork, the name and the buttons are left alone.
    EXPECT_FALSE (onCard.isEmpty());
    EXPECT_GE (onCard.getBounds().getY(), 150);
    EXPECT_LE (onCard.getBounds().getBottom(), 234);
    EXPECT_FALSE (inPanel.isEmpty());
    EXPECT_GE (inPanel.getBounds().getY(), 380);
    EXPECT_LE (inPanel.getBounds().getBottom(), 470);

    // Nothing new, nothing repainted.
    onCard.clear();
    inPanel.clear();
    c.update();
    d.update();
    EXPECT_TRUE (onCard.isEmpty());
    EXPECT_TRUE (inPanel.isEmpty());

    c.setCachedComponentImage (nullptr);
    d.setCachedComponentImage (nullptr);
}
