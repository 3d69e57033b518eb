/*
 * Compares what the artwork cache draws with what the painter draws directly, pixel by pixel, and
 * checks that a repeated draw adds no entry and that the capacity holds.
 */
#include "ui/ArtworkCache.h"
#include "ui/ProductCard.h"
#include "ui/UiFixture.h"

TEST (ArtworkCacheTest, DrawsWhatThePainterDrawsAndKeepsAtMostItsCapacity)
{
    const juce::Rectangle<float> band { 0.0f, 0.0f, 300.0f, 150.0f };

    for (const auto* id : { "quilon", "mirel-blk", "tessel" })
    {
        const auto product = demoProduct (id);
        juce::Image direct (juce::Image::ARGB, 300, 150, true);
        {
            juce::Graphics g (direct);
            ProductCard::paintArtwork (g, product, band, true);
        }

        // The first draw renders, the second comes from the cache: both must match the painter.
        ArtworkCache cache (4);
        for (int pass = 0; pass < 2; ++pass)
        {
            juce::Image cached (juce::Image::ARGB, 300, 150, true);
            {
                juce::Graphics g (cached);
                cache.draw (g, product, band, true);
            }

            // Every third pixel each way gives 50 x 100 = 5000 samples, of which 20 may be off by
            // more than the tolerance of 6.
            int differing = 0;
            for (int y = 0; y < 150; y += 3)
                for (int x = 0; x < 300; x += 3)
                    if (! near (direct.getPixelAt (x, y), cached.getPixelAt (x, y), 6))
                        ++differing;
            EXPECT_LE (differing, 20) << id << " pass " << pass;
        }
        EXPECT_EQ (cache.size(), 1u);
    }

    // Drawing every demo product through a cache of two must leave exactly two entries, so the
    // demo list needs at least two products.
    ArtworkCache small (2);
    juce::Image canvasImage (juce::Image::ARGB, 300, 150, true);
    juce::Graphics g (canvasImage);
    for (const auto& id : demoIds())
        small.draw (g, demoProduct (id), band, true);
    EXPECT_EQ (small.size(), 2u);
}
