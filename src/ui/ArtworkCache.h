#pragma once

#include "hub/Product.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

//==============================================================================
/**
    Product artwork rendered once per product, size and display scale, and drawn from the
    image afterwards: the logos are SVG, which costs far more to render than to copy.
    Holds at most a few screens' worth, the least recently drawn leaving first.
*/
class ArtworkCache
{
public:
    explicit ArtworkCache (size_t capacityToUse) : capacity (juce::jmax ((size_t) 1, capacityToUse)) {}

    /** Draws the product's artwork as ProductCard::paintArtwork would, from the cache. */
    void draw (juce::Graphics& g, const Product& product, juce::Rectangle<float> area, bool rounded);

    /** How many renderings are held now. */
    size_t size() const noexcept { return entries.size(); }

private:
    struct Entry
    {
        juce::String key;
        juce::Image image;
        juce::uint64 lastUse = 0;
    };

    size_t capacity;
    std::vector<Entry> entries;
    juce::uint64 uses = 0;

    static juce::Image render (const Product& product, juce::Rectangle<float> area, bool rounded, float scale);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArtworkCache)
};
