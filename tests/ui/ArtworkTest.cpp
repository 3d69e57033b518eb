/*
 * Paints product artwork into images in memory and judges it by its pixels: which ones were left
 * unpainted, where the ink lies, which hues and edges appear. Most tests build a bare product with
 * productWith(), paint it over a marker colour with artwork() and probe the result; a few go
 * through a whole ProductCard instead. The category and id choose what is expected: a gradient
 * with a logo or name, a picture, or a striped placeholder. Several sizes and margins change once
 * the height passes 200 pixels, so the tests take heights on both sides of it.
 */
#include "ui/ProductCard.h"
#include "ui/ResourcePictures.h"
#include "ui/UiFixture.h"

namespace
{
// A pixel still in this colour after painting was not touched by the artwork.
const juce::Colour marker { 0xffff00ff };
// The backdrop expected behind an ensemble without a picture. It is compared exactly, so it has to
// change together with the painter's colour.
const juce::Colour placeholder { 0xff101218 };

Product productWith (const juce::String& id, const juce::String& name, const juce::String& category)
{
    Product p;
    p.id = id;
    p.name = name;
    p.category = category;
    return p;
}

// The artwork fills the whole image, so w and h are also the size of the band the painter sees.
juce::Image artwork (const Product& p, int w, int h, bool rounded, juce::Colour under = marker)
{
    auto image = canvas (w, h, under);
    juce::Graphics g (image);
    ProductCard::paintArtwork (g, p, image.getBounds().toFloat(), rounded);
    return image;
}

// All three channels must pass 200, which leaves out the gradient's colours and the darker edge
// pixels of the letters.
bool whiteInk (juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200;
}

// Compares count pixels, starting at from, with the first one, exactly. From { 0, 40 } with step {
// 0, 1 } and count 100 it reads rows 40 to 139 of column 0.
bool uniform (const juce::Image& image, juce::Point<int> from, juce::Point<int> step, int count)
{
    const auto first = image.getPixelAt (from.x, from.y);
    for (int i = 1; i < count; ++i)
        if (image.getPixelAt (from.x + i * step.x, from.y + i * step.y) != first)
            return false;
    return true;
}
} // namespace

//==============================================================================
struct ArtworkTest : public UiTest
{
};

TEST_F (ArtworkTest, RepaintingACardGivesTheSamePixels)
{
    for (const auto& id : demoIds())
    {
        ProductCard card (controller, demoProduct (id));
        card.setLookAndFeel (&look);
        card.setSize (300, 278);
        // Both snapshots come from the same card, so nothing a first paint leaves behind may
        // change the second.
        EXPECT_TRUE (sameImages (snapshot (card), snapshot (card))) << id;
        card.setLookAndFeel (nullptr);
    }
}

TEST_F (ArtworkTest, CardBandHasRoundedTopCornersAndThePanelHeaderIsSquare)
{
    for (const auto& id : { "quilon", "tessel", "brenta", "nopicture" })
    {
        SCOPED_TRACE (id);
        const auto p = productWith (id, "X", juce::String (id) == "nopicture" || juce::String (id) == "brenta" ? "reaktor" : "plugin");

        const auto band = artwork (p, 300, 150, true);
        for (auto corner : { juce::Point<int> (0, 0), { 1, 1 }, { 299, 0 }, { 298, 1 } })
            EXPECT_EQ (band.getPixelAt (corner.x, corner.y), marker) << corner.toString();
        // These points bound the rounding: the curve must end within 10 pixels along the top and
        // 12 down the side, and the bottom corners stay square.
        for (auto inside : { juce::Point<int> (0, 149), { 299, 149 }, { 10, 0 }, { 150, 0 }, { 0, 12 } })
            EXPECT_NE (band.getPixelAt (inside.x, inside.y), marker) << inside.toString();

        const auto header = artwork (p, 440, 240, false);
        for (auto corner : { juce::Point<int> (0, 0), { 439, 0 }, { 0, 239 }, { 439, 239 } })
            EXPECT_NE (header.getPixelAt (corner.x, corner.y), marker) << corner.toString();
    }

    // And through the components themselves.
    ProductCard card (controller, demoProduct ("quilon"));
    card.setSize (300, 278);
    // Seen through the component, the cut corner is transparent, so whatever lies behind the card
    // shows there.
    EXPECT_EQ (snapshot (card).getPixelAt (0, 0).getAlpha(), 0);
}

TEST_F (ArtworkTest, GeneratedProductsShowTheirLogoOrElseTheirName)
{
    struct Case
    {
        const char* id;
        const char* name;
        int minWidth, maxWidth, minHeight, maxHeight;
    };

    // The drawn part of the logo fits 0.6 w × 0.4 h of the band (180 × 60 here), proportions kept.
    const Case cases[] = {
        { "quilon", "Quilon", 170, 181, 22, 32 },
        { "quilon-extra", "Quilon Extra", 145, 165, 52, 61 },
        { "orsa", "Orsa", 40, 110, 18, 34 },
        { "tessel", "Tessel", 50, 130, 18, 34 },
        { "", "Sans id", 60, 160, 18, 34 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto image = artwork (productWith (c.id, c.name, "plugin"), 300, 150, true);
        // Measures the box around the white pixels, which is the logo or the name. Quilon's logo
        // is wide and meets the 180 limit first; Quilon Extra's meets the 60 limit first, hence
        // its smaller width and greater height.
        const auto ink = inkBounds (image, image.getBounds(), whiteInk);

        EXPECT_GE (ink.getWidth(), c.minWidth);
        EXPECT_LE (ink.getWidth(), c.maxWidth);
        EXPECT_GE (ink.getHeight(), c.minHeight);
        EXPECT_LE (ink.getHeight(), c.maxHeight);
        EXPECT_NEAR (ink.getCentreX(), 150, 6);
        EXPECT_NEAR (ink.getCentreY(), 75, 6);
    }

    // The same name in the panel's header is drawn larger.
    const auto small = inkBounds (artwork (productWith ("orsa", "Orsa", "plugin"), 440, 200, false), { 440, 200 }, whiteInk);
    // One more pixel of height crosses the threshold at 200, so the growth comes from the larger
    // type and not from the area. With small ink 20 high, the big one must be over 25.
    const auto big = inkBounds (artwork (productWith ("orsa", "Orsa", "plugin"), 440, 201, false), { 440, 201 }, whiteInk);
    EXPECT_GT (big.getHeight(), small.getHeight() * 5 / 4);
}

TEST_F (ArtworkTest, GradientHuesComeFromTheIdAndQuilonsShareTheirs)
{
    struct Case
    {
        const char* id;
        float topLeftHue, bottomRightHue;
    };

    // Hues run from 0 to 1, so 0.65 is 234 degrees. Both Quilon ids carry the same pair, which is
    // what ties their gradients together.
    const Case cases[] = { { "abc", 0.65f, 0.85f }, { "quilon", 0.236f, 0.3f }, { "quilon-extra", 0.236f, 0.3f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Painted square, because rounding would leave the marker at the top left pixel read
        // below.
        const auto image = artwork (productWith (c.id, "", "plugin"), 600, 300, false);
        EXPECT_NEAR (image.getPixelAt (0, 0).getHue(), c.topLeftHue, 0.06f);
        EXPECT_NEAR (image.getPixelAt (599, 299).getHue(), c.bottomRightHue, 0.06f);
        EXPECT_GT (image.getPixelAt (0, 0).getBrightness(), image.getPixelAt (599, 299).getBrightness() * 2.0f);
    }
}

TEST_F (ArtworkTest, EnsemblePictureCoversTheAreaCentredWithARuleBelow)
{
    struct Case
    {
        const char* id;
        const char* resource;
    };

    for (const auto& c : { Case { "mirel-blk", "mirelblk_png" }, Case { "fenwy", "fenwy_png" }, Case { "brenta", "brenta_png" } })
    {
        const auto source = picture (c.resource);
        ASSERT_TRUE (source.isValid());

        for (const auto size : { juce::Point<int> (300, 150), { 440, 240 }, { 200, 180 } })
        {
            SCOPED_TRACE (juce::String (c.id) + " " + size.toString());
            const auto w = size.x, h = size.y;
            const auto image = artwork (productWith (c.id, "Name", "reaktor"), w, h, false);

            // No flat band of backdrop along any edge: the picture reaches all four.
            EXPECT_FALSE (uniform (image, { 0, 40 }, { 0, 1 }, h - 50));
            EXPECT_FALSE (uniform (image, { w - 1, 40 }, { 0, 1 }, h - 50));
            EXPECT_FALSE (uniform (image, { 0, 0 }, { 1, 0 }, w));
            // Row h - 2 is the last one of the picture: the row under it is the rule, which is
            // uniform by design.
            EXPECT_FALSE (uniform (image, { 0, h - 2 }, { 1, 0 }, w));

            // The picture's middle is in the area's middle.
            const auto scale = juce::jmax ((float) w / 900.0f, (float) h / 450.0f);
            // The larger ratio makes the picture cover the area: 440 x 240 gives max(0.489,
            // 0.533), so 900 x 450 becomes 480 x 240 and 20 pixels are lost on each side. The
            // patch compared is scaled back likewise, 6 pixels here being 11 in the source.
            EXPECT_TRUE (near (meanAround (image, { w / 2, h / 2 }, 6), meanAround (source, { 450, 225 }, (int) (6.0f / scale)), 14));

            const auto offRule = [] (juce::Colour px) { return ! near (px, Theme::line, 1); };
            // The test is inverted: it gathers the pixels that are not the rule's colour, so an
            // empty box means the rule spans the full width.
            EXPECT_TRUE (inkBounds (image, { 0, h - 1, w, 1 }, offRule).isEmpty());
        }
    }
}

TEST_F (ArtworkTest, EnsembleWithoutPictureShowsStripesTagAndName)
{
    const auto p = productWith ("nopicture", "Sans Image", "reaktor");

    for (const auto h : { 150, 240 })
    {
        SCOPED_TRACE (h);
        const auto image = artwork (p, 300, h, true);
        const auto row = 60; // between the tag and the name

        // Stripes repeat every 12 pixels along this row: x = 12 is on a stripe and x = 18 between
        // two. Column 0 is backdrop, so the loop starts at 12.
        for (int x = 12; x < 300; x += 12)
        {
            EXPECT_GT (image.getPixelAt (x, row).getBrightness(), placeholder.getBrightness() + 0.02f) << x;
            EXPECT_EQ (image.getPixelAt (x + 6, row), placeholder) << x;
        }
        EXPECT_EQ (image.getPixelAt (0, row), placeholder);
        EXPECT_TRUE (near (image.getPixelAt (299, h - 1), Theme::line, 1));

        // The name sits at the bottom left, in the text colour.
        const auto name = inkBounds (image, image.getBounds(), [] (juce::Colour c) { return near (c, Theme::text, 30); });
        // The margin is 10 up to a height of 200 and 16 above it, so the name must end by row 140
        // of 150, or row 224 of 240.
        EXPECT_NEAR (name.getX(), h > 200 ? 16 : 10, 3);
        EXPECT_GT (name.getY(), h / 2);
        EXPECT_LE (name.getBottom(), h - (h > 200 ? 16 : 10));

        // The tag is dim text on a dark box.
        const auto tag = inkBounds (image, { 0, 0, 300, 50 }, [] (juce::Colour c) { return near (c, Theme::dim, 40); });
        EXPECT_FALSE (tag.isEmpty());
    }

    // With a picture there is no name.
    const auto withPicture = artwork (productWith ("fenwy", "Fenwy", "reaktor"), 300, 150, true);
    // Searches where the name would sit at this height. The picture's own pixels are counted too,
    // so the tolerance is 6 here and not 30 as above.
    EXPECT_TRUE (inkBounds (withPicture, { 10, 100, 120, 40 }, [] (juce::Colour c) { return near (c, Theme::text, 6); })
                     .isEmpty());
}

TEST_F (ArtworkTest, TagGrowsOnlyAboveTwoHundredPixels)
{
    // Without a name, only the tag can change the probed pixel between heights; the pixel also has
    // to lie between two stripes.
    const auto p = productWith ("nopicture", "", "reaktor");

    for (const auto h : { 150, 200, 201, 240 })
    {
        const auto image = artwork (p, 300, h, false);
        const auto px = image.getPixelAt (125, 34); // inside the big tag only
        EXPECT_EQ (px == placeholder, h <= 200) << h << " " << px.toDisplayString (true);
    }
}

TEST_F (ArtworkTest, LeavesTheGraphicsStateAsItFoundIt)
{
    for (const auto& id : { "quilon", "brenta", "nopicture" })
    {
        auto image = canvas (300, 300, marker);
        juce::Graphics g (image);
        ProductCard::paintArtwork (g, productWith (id, "Name", juce::String (id) == "quilon" ? "plugin" : "reaktor"), { 0.0f, 0.0f, 300.0f, 150.0f }, true);

        g.setColour (juce::Colours::blue);
        g.fillRect (0, 200, 300, 100); // outside the artwork: still drawable
        // A clip to the band left in place would keep the fill from reaching this row.
        EXPECT_EQ (image.getPixelAt (5, 250), juce::Colours::blue) << id;
        // Row 170 lies between the band's end at 150 and the fill's start at 200, so it shows
        // paint that spilled below the band or a fill moved by a leftover transform.
        EXPECT_EQ (image.getPixelAt (5, 170), marker) << id;
    }
}
