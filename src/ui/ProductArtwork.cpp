/*
 * Paints a product's picture area from resources built into the program, with a drawn substitute
 * where there is none. Products of the category "reaktor" get a picture or stripes, then a tag
 * and, lacking a picture, their name; the others get a generated pattern with a logo or their name
 * over it. The pattern depends on the id alone, so a product keeps its look from one repaint to
 * the next. The backgrounds may overrun the area and rely on the clip that paintArtwork sets
 * around them.
 */
#include "ui/ProductCard.h"

#include "ui/Look.h"
#include "ui/Theme.h"

#include <BinaryData.h>

// ProductCard::paintArtwork, shared by the card's band and the detail panel's header.

namespace
{
struct Sizes
{
    float tagWidth, tagHeight, inset, tagFont, nameFont;
};

constexpr Sizes smallSizes { 104.0f, 16.0f, 10.0f, 7.5f, 26.0f };
constexpr Sizes bigSizes { 128.0f, 20.0f, 16.0f, 9.0f, 40.0f };

// Returns null for a name that was not built in, which callers take as "no picture". The data is
// static and must not be freed.
const char* resource (const juce::String& name, int& size)
{
    return BinaryData::getNamedResource (name.toRawUTF8(), size);
}

// Wraps a hue into the range from 0 up to 1: 1.25 becomes 0.25, and floor makes -0.25 come out as
// 0.75.
float fraction (float value)
{
    return value - std::floor (value);
}

/** The ensemble picture scaled to cover the area, centred, or the striped placeholder.
    Returns whether there was a picture. */
bool paintEnsemble (juce::Graphics& g, const juce::String& key, juce::Rectangle<float> area)
{
    int size = 0;
    const auto* data = resource (key + "_png", size);

    // The cache decodes each picture once, instead of at every repaint of every card.
    const auto image = data != nullptr ? juce::ImageCache::getFromMemory (data, size) : juce::Image();

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (image.isValid())
    {
        const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
        // The larger ratio covers the area and the excess is cut evenly on both sides. A 400 by
        // 200 picture in a 300 by 300 area scales by 1.5 to 600 by 300 and starts 150 pixels left
        // of the area.
        const auto scale = juce::jmax (w / iw, h / ih);
        const auto dw = iw * scale, dh = ih * scale;

        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (image, (int) (x + (w - dw) / 2.0f), (int) (y + (h - dh) / 2.0f), (int) dw, (int) dh, 0, 0, image.getWidth(), image.getHeight(), false);
    }
    else
    {
        g.setColour (juce::Colour (0xff101218));
        g.fillRect (area);

        g.setColour (juce::Colours::white.withAlpha (0.045f));
        // Starts one step in and stops before the right edge: a width of 36 gets lines at 12 and
        // 24.
        for (int i = 1; x + 12.0f * (float) i < x + w; ++i)
            g.fillRect (x + 12.0f * (float) i, y, 1.0f, h);
    }

    g.setColour (Theme::line);
    g.fillRect (x, y + h - 1.0f, w, 1.0f);
    return image.isValid();
}

/** A diagonal gradient with five circles, all seeded by the product id. */
void paintGenerated (juce::Graphics& g, const juce::String& id, juce::Rectangle<float> area)
{
    // hashCode() is signed; the unsigned cast keeps the remainders below from going negative.
    const auto hash = (juce::uint32) id.hashCode();
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // The Quilon family shares one fixed green.
    auto hue1 = 0.236f, hue2 = 0.3f;

    if (! id.startsWith ("quilon"))
    {
        // The second hue lies 0.12 to 0.31 past the first, wrapped round. A hash of 1000 gives 280
        // / 360, about 0.778, and then 0.778 + 0.12 + 0.01, about 0.908.
        hue1 = (float) (hash % 360) / 360.0f;
        hue2 = fraction ((0.12f + hue1) + (float) ((hash >> 9) % 20) / 100.0f);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colour::fromHSV (hue1, 0.55f, 0.42f, 1.0f), x, y, juce::Colour::fromHSV (hue2, 0.6f, 0.14f, 1.0f), x + w, y + h, false));
    g.fillRect (area);

    // Seeded afresh at each paint, so the circles stay where they are.
    juce::Random random ((juce::int64) (juce::uint64) hash);

    for (int i = 0; i < 5; ++i)
    {
        // Drawn into named values because the order of calls within one argument list is not
        // fixed. Adding, dropping or reordering a draw changes the pattern of each generated
        // product.
        const auto a = random.nextFloat();
        const auto b = random.nextFloat();
        const auto c = random.nextFloat();
        const auto d = random.nextFloat();

        g.setColour (juce::Colour::fromHSV (fraction (hue1 + 0.25f * d), 0.5f, 0.9f, 0.1f));

        // Diameters run from 0.5 to 1.4 times the height, and the centre lies inside the area, so
        // circles often spill over its edges.
        const auto diameter = (0.5f + 0.9f * a) * h;
        const juce::Rectangle<float> circle (x + b * w - diameter / 2.0f, y + c * h - diameter / 2.0f, diameter, diameter);

        if (i % 2 == 0)
            g.fillEllipse (circle);
        else
            g.drawEllipse (circle, 1.5f);
    }
}

/** The product's logo turned white; false when it has none that parses. */
bool paintLogo (juce::Graphics& g, const juce::String& key, juce::Rectangle<float> area)
{
    int size = 0;
    const auto* data = resource (key + "logo_svg", size);

    if (data == nullptr)
        return false;

    // Parsed anew at each call, so the recolouring below touches only this copy.
    const auto logo = juce::Drawable::createFromImageData (data, (size_t) size);

    if (logo == nullptr)
        return false;

    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // Only parts that are exactly black turn white; other colours stay as they are.
    logo->replaceColour (juce::Colours::black, juce::Colours::white);
    // The logo is fitted into the middle: in an area of 300 by 150, a box of 180 by 60 placed at
    // 60, 45.
    logo->drawWithin (g, { x + 0.2f * w, y + 0.3f * h, juce::jmax (0.0f, 0.6f * w), juce::jmax (0.0f, 0.4f * h) }, juce::RectanglePlacement::centred, 0.95f);
    return true;
}
} // namespace

void ProductCard::paintArtwork (juce::Graphics& g, const Product& product, juce::Rectangle<float> area, bool rounded)
{
    // JUCE's resource names drop hyphens and turn the dot into an underscore, so the id "ab-cd" is
    // looked up as abcd_png or abcdlogo_svg.
    const auto key = product.id.removeCharacters ("-");
    // Height alone chooses the set; exactly 200 still takes the small one.
    const auto& sizes = area.getHeight() > 200.0f ? bigSizes : smallSizes;
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    juce::Path shape;
    if (rounded)
        shape.addRoundedRectangle (x, y, w, h, 10.0f, 10.0f, true, true, false, false);
    else
        shape.addRectangle (area);

    if (product.category == "reaktor")
    {
        bool hasPicture = false;
        {
            // Restores the clip at the end of the block; otherwise it would also bind what is
            // drawn afterwards with the same context.
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (shape);
            g.setColour (Theme::field);
            g.fillPath (shape);
            hasPicture = paintEnsemble (g, key, area);
        }

        const juce::Rectangle<float> tag (x + sizes.inset, y + sizes.inset, sizes.tagWidth, sizes.tagHeight);
        g.setColour (juce::Colour (0xff0b0c0f).withAlpha (0.78f));
        g.fillRoundedRectangle (tag, 4.0f);
        g.setColour (Theme::dim);
        const auto tagText = "ENSEMBLE REAKTOR"_u;
        g.setFont (Look::fittedLabelFont (Theme::font (sizes.tagFont, true), tagText, static_cast<int> (sizes.tagWidth) - Look::labelMargin));
        g.drawText (tagText, tag, juce::Justification::centred, true);

        if (! hasPicture)
        {
            g.setColour (Theme::text);
            g.setFont (Theme::font (sizes.nameFont, true));
            // The name's box is 40 high and ends one inset above the bottom: with small sizes and
            // a height of 150 it spans 100 to 140.
            g.drawText (product.name, (int) (x + sizes.inset), (int) (y + h - sizes.inset - 40.0f), (int) (w - 2.0f * sizes.inset), 40, juce::Justification::centredLeft, true);
        }
        return;
    }

    {
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (shape);
        g.setColour (Theme::field);
        g.fillPath (shape);
        paintGenerated (g, product.id, area);
    }

    // The name is the fallback for a missing or unreadable logo, so the two are not drawn over
    // each other.
    if (paintLogo (g, key, area))
        return;

    g.setColour (juce::Colours::white.withAlpha (0.92f));
    g.setFont (Theme::font (sizes.nameFont, true));
    g.drawText (product.name, area.reduced (12.0f), juce::Justification::centred, true);
}
