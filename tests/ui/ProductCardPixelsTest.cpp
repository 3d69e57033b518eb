#include "ui/ProductCard.h"
#include "ui/UiFixture.h"

// What a card draws below its buttons: the note line, a job's message, the progress bar.

struct ProductCardPixelsTest : public UiTest
{
    juce::Image render (const Product& p)
    {
        ProductCard card (controller, p);
        card.setLookAndFeel (&look);
        card.setSize (300, 278);
        auto image = snapshot (card);
        card.setLookAndFeel (nullptr);
        return image;
    }

    /** Where the pixels of the line below the state line differ from the card. */
    static juce::Rectangle<int> noteInk (const juce::Image& image)
    {
        return inkBounds (image, { 0, 204, 300, 26 }, [] (juce::Colour c) { return ! near (c, Theme::card, 6); });
    }

    static bool bright (juce::Colour c) { return c.getBrightness() > 0.8f; } // the text colour, not the dim one
};

TEST_F (ProductCardPixelsTest, NoteLineShowsFreeOrTheReaktorFolderOrNothing)
{
    struct Case
    {
        const char* id;
        bool installed, paid, here;
        int minWidth, maxWidth; // 0, 0: no note at all
    };

    const Case cases[] = {
        { "quilon", false, false, true, 20, 70 }, // "Gratuit"
        { "quilon-extra", false, true, true, 0, 0 }, // paid: nothing
        { "tessel", true, false, true, 20, 70 }, // installed, free
        { "mirel-blk", false, false, true, 20, 70 }, // Reaktor, not installed, free
        { "mirel-blk", false, true, true, 0, 0 }, // Reaktor, not installed, paid
        { "fenwy", true, true, true, 150, 268 }, // Reaktor installed: the folder
        { "brenta", false, true, false, 150, 268 }, // Reaktor not offered here: the folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto p = demoProduct (c.id);
        p.priceCents = c.paid ? 1500 : 0;
        p.onMac = c.here;
        if (c.installed)
            installAs (p.id, p.version);

        const auto ink = noteInk (render (p));
        if (c.maxWidth == 0)
        {
            EXPECT_TRUE (ink.isEmpty()) << ink.toString();
        }
        else
        {
            EXPECT_GE (ink.getX(), 16);
            EXPECT_GE (ink.getRight(), 16 + c.minWidth);
            EXPECT_LE (ink.getRight(), 16 + c.maxWidth);
        }

        installAs (p.id, {});
    }
}

TEST_F (ProductCardPixelsTest, JobMessageReplacesTheNoteInTheTextColour)
{
    const auto p = demoProduct ("quilon");
    const auto quiet = render (p);
    EXPECT_TRUE (inkBounds (quiet, { 0, 202, 300, 30 }, bright).isEmpty());

    endJob ("quilon", utf8 ("Annulé."));
    const auto cancelled = render (p);
    EXPECT_FALSE (inkBounds (cancelled, { 16, 202, 268, 30 }, bright).isEmpty());

    // A long message wraps onto a second line rather than running out of the card.
    endJob ("quilon", utf8 ("Le paquet est plus court que prévu : le téléchargement a été interrompu avant la fin, réessaie."));
    const auto wrapped = inkBounds (render (p), { 0, 202, 300, 30 }, bright);
    EXPECT_GT (wrapped.getBottom(), 218);
    EXPECT_LE (wrapped.getRight(), 284);
}

TEST_F (ProductCardPixelsTest, ProgressBarFillsWithTheJobAndShowsASliverAtZero)
{
    struct Case
    {
        double progress;
        float filledTo; // x where the fill ends
    };

    const Case cases[] = { { 0.0, 16.0f + 268.0f * 0.02f }, { 0.5, 16.0f + 134.0f }, { 1.0, 284.0f }, { 1.7, 284.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.progress);
        startJob ("tessel", "Téléchargement", c.progress);
        const auto image = render (demoProduct ("tessel"));

        const auto fill = inkBounds (image, { 0, 188, 300, 5 }, [] (juce::Colour px) { return near (px, Theme::text, 24); });
        EXPECT_NEAR (fill.getX(), 16, 1);
        EXPECT_NEAR ((float) fill.getRight(), c.filledTo, 1.5f);

        if (c.filledTo < 280.0f) // the track carries on in the field colour
        {
            EXPECT_TRUE (near (image.getPixelAt (282, 190), Theme::field, 4));
        }

        // No state line while the job runs: the bar and its text replace it.
        EXPECT_TRUE (inkBounds (image, { 0, 182, 300, 5 }, [] (juce::Colour px) { return ! near (px, Theme::card, 6); })
                         .isEmpty());
    }
}
