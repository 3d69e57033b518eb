/*
 * Draws product artwork through a small list of rendered images. Each draw builds a text key,
 * searches the list for it, renders on a miss and stamps the entry with a growing counter; the
 * lowest stamp leaves when the list is full.
 */
#include "ui/ArtworkCache.h"

#include "ui/ProductCard.h"

#include <algorithm>

void ArtworkCache::draw (juce::Graphics& g, const Product& product, juce::Rectangle<float> area, bool rounded)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    juce::String key;
    // The position is left out, so artwork drawn elsewhere at the same size reuses its image.
    key << product.id << '\n'
        << product.name << '\n'
        << product.category << '\n'
        << area.getWidth() << 'x' << area.getHeight() << '@' << scale << (rounded ? "r" : "");

    auto found = std::find_if (entries.begin(), entries.end(), [&key] (const Entry& e) { return e.key == key; });

    if (found == entries.end())
    {
        // Capacity is at least 1, so a full list has an entry to erase.
        if (entries.size() >= capacity)
            entries.erase (std::min_element (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; }));

        entries.push_back ({ key, render (product, area, rounded, scale), 0 });
        // Taken again because push_back may move the entries.
        found = entries.end() - 1;
    }

    found->lastUse = ++uses;

    // The image holds the area in physical pixels: drawn back at 1 / scale it lands on them.
    g.drawImageTransformed (found->image, juce::AffineTransform::scale (1.0f / scale).translated (area.getX(), area.getY()));
}

juce::Image ArtworkCache::render (const Product& product, juce::Rectangle<float> area, bool rounded, float scale)
{
    // Rounded up so no edge is cut: 100.5 at scale 1.5 is 150.75, giving 151 pixels. An empty area
    // still gets one pixel.
    const auto width = juce::jmax (1, juce::roundToInt (std::ceil (area.getWidth() * scale)));
    const auto height = juce::jmax (1, juce::roundToInt (std::ceil (area.getHeight() * scale)));

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    ProductCard::paintArtwork (g, product, area.withZeroOrigin(), rounded);
    return image;
}
