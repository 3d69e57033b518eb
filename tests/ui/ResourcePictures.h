#pragma once

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

/** An embedded picture, decoded; an invalid image when there is no such resource. */
inline juce::Image picture (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

/** The mean colour of the square of pixels around a point, to compare pictures roughly. */
inline juce::Colour meanAround (const juce::Image& image, juce::Point<int> centre, int radius)
{
    float r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = centre.y - radius; y <= centre.y + radius; ++y)
        for (int x = centre.x - radius; x <= centre.x + radius; ++x, ++n)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed(), g += c.getGreen(), b += c.getBlue();
        }
    return juce::Colour ((juce::uint8) (r / (float) n), (juce::uint8) (g / (float) n), (juce::uint8) (b / (float) n));
}
