#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>

//==============================================================================
/**
    The window's sans-serif typeface, DejaVu Sans, read from the font files built into the
    hub rather than found among the system's fonts.

    Finding a system font means opening every font file of the system once, and the first text
    drawn waits for that; a typeface of our own draws at once. Glyphs are read from the font
    when first drawn, and the kerning of a pair when that pair is first measured, with the
    same outlines, advances and kerning the system's copy of the font gives. A character the
    font lacks is drawn, as with any typeface, from the system's fallback font.
*/
class BundledTypeface : public juce::CustomTypeface
{
public:
    /** The shared regular or bold face, made on first use. Null if the font data cannot be
        read, in which case the caller uses the system's fonts. */
    static juce::Typeface::Ptr sans (bool bold);

    /** A face read from TrueType data that outlives it. */
    BundledTypeface (const void* fontData, size_t fontDataSize);
    ~BundledTypeface() override;

    /** True when the data held a face with outlines. */
    bool isUsable() const noexcept { return face != nullptr; }

    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets) override;
    bool loadGlyphIfPossible (juce::juce_wchar character) override;

private:
    struct FreeTypeFace;

    std::unique_ptr<FreeTypeFace> face;
    juce::CriticalSection kerningLock;
    std::map<std::pair<juce::juce_wchar, juce::juce_wchar>, float> kerningCache;

    /** The extra advance of the pair, in units of the font's height; zero where the font has
        no kerning for it or lacks either character. */
    float kerning (juce::juce_wchar left, juce::juce_wchar right);

    JUCE_DECLARE_NON_COPYABLE (BundledTypeface)
};
