#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text broken into lines at word boundaries across the full width it is given, drawn at the
    font's natural glyph width (never squeezed sideways, as drawFittedText does). When the text
    needs more lines than allowed, the last allowed line ends in "…". */
class WrappedText
{
public:
    WrappedText (const juce::Font& font, const juce::String& text, float width, int maximumLines);

    /** The lines as drawn, the last one with its "…" when the text was cut. */
    const juce::StringArray& getLines() const noexcept { return lines; }

    /** True when the text did not fit in the allowed lines. */
    bool isCut() const noexcept { return cut; }

    /** The glyphs of the lines inside an area, one line per font height, each line and the
        block placed by the justification. */
    juce::GlyphArrangement arrange (juce::Rectangle<float> area, juce::Justification justification) const;

    /** Draws a text wrapped inside an area with the graphics' current font, in as many lines as
        both maximumLines and the area's height allow (at least one). */
    static void draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification, int maximumLines);

private:
    juce::Font font;
    float width;
    juce::StringArray lines;
    bool cut = false;

    float widthOf (const juce::String& text) const { return font.getStringWidthFloat (text); }
    void wrap (const juce::String& text, int maximumLines);
    juce::String endWithEllipsis (const juce::String& text) const;
};
