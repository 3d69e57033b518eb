/*
 * Compares the typeface from BundledTypeface::sans with the system's DejaVu Sans, in regular and
 * bold, first by numbers (widths, glyph numbers, offsets) and then by rendered pixels. The smaller
 * tests cover kerning, data that holds no font, and which fonts the Look answers with this
 * typeface. The comparison needs DejaVu Sans installed on the machine and stops when the font list
 * returns another family.
 */
#include "ui/BundledTypeface.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

namespace
{
// Strings with kerned pairs, accents, the window's own signs, digits, and a character the
// font lacks (drawn by both as the font's missing-glyph box).
const juce::StringArray samples {
    "AVATAR WAVE Tj To Yo",
    juce::String::fromUTF8 ("Préréglages d'été · Installé → v1.2"),
    "0123456789 %&@ (Fenwy) [Brenta] {Mirel}",
    juce::String::fromUTF8 ("Über Größe — « déjà »"),
    juce::String::fromUTF8 ("音"),
};

/** DejaVu Sans as the system's font list finds it, through FreeType. */
juce::Typeface::Ptr systemCopy (bool bold)
{
    // The family names its regular style "Book", and the style names are compared below.
    return juce::Typeface::createSystemTypefaceFor (juce::Font ("DejaVu Sans", bold ? "Bold" : "Book", 12.0f));
}

juce::Image drawn (const juce::Typeface::Ptr& typeface, const juce::String& text, float height)
{
    // The software image type keeps native renderers out of the comparison. The image starts
    // cleared, so the text is all that can differ.
    juce::Image image (juce::Image::ARGB, 420, 40, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (typeface).withHeight (height));
    g.drawText (text, image.getBounds().toFloat(), juce::Justification::centredLeft, false);
    return image;
}

// Walks the bounds of a only, so both images must have the same size; drawn() makes each one 420
// by 40.
bool samePixels (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

TEST (BundledTypefaceTest, MeasuresAndDrawsLikeTheSystemsCopyOfTheFont)
{
    for (const auto bold : { false, true })
    {
        SCOPED_TRACE (bold ? "bold" : "regular");
        const auto bundled = BundledTypeface::sans (bold);
        const auto system = systemCopy (bold);
        ASSERT_NE (bundled, nullptr);
        ASSERT_NE (system, nullptr);
        // Font matching may answer with a substitute when the family is missing, and comparing
        // against that would say nothing about the bundled font.
        ASSERT_EQ (system->getName(), "DejaVu Sans") << "the system's DejaVu Sans was not found";

        EXPECT_EQ (bundled->getName(), system->getName());
        EXPECT_EQ (bundled->getStyle(), system->getStyle());
        EXPECT_FLOAT_EQ (bundled->getAscent(), system->getAscent());

        for (const auto& text : samples)
        {
            SCOPED_TRACE (text);
            // A bare typeface measures at a height of 1, so 1.0e-5 is only 0.00016 px at a height
            // of 16.
            EXPECT_NEAR (bundled->getStringWidth (text), system->getStringWidth (text), 1.0e-5f);

            juce::Array<int> bundledGlyphs, systemGlyphs;
            juce::Array<float> bundledOffsets, systemOffsets;
            bundled->getGlyphPositions (text, bundledGlyphs, bundledOffsets);
            system->getGlyphPositions (text, systemGlyphs, systemOffsets);
            EXPECT_EQ (bundledGlyphs, systemGlyphs);
            // The loop below reads both arrays with one index, so a difference in length ends the
            // test here.
            ASSERT_EQ (bundledOffsets.size(), systemOffsets.size());
            for (int i = 0; i < bundledOffsets.size(); ++i)
                EXPECT_NEAR (bundledOffsets[i], systemOffsets[i], 1.0e-5f) << "glyph " << i;

            for (const auto height : { 11.0f, 16.0f })
                EXPECT_TRUE (samePixels (drawn (bundled, text, height), drawn (system, text, height))) << "at " << height;
        }
    }
}

TEST (BundledTypefaceTest, KerningMovesTheGlyphsAfterThePair)
{
    // "AV" is kerned tighter than the two letters' own advances; the glyph after the pair moves
    // by as much as the pair closes up.
    const auto typeface = BundledTypeface::sans (false);
    const auto pair = typeface->getStringWidth ("AV");
    const auto apart = typeface->getStringWidth ("A") + typeface->getStringWidth ("V");
    // Without real kerning in this pair, the offsets below would prove nothing.
    ASSERT_LT (pair, apart);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions ("AVx", glyphs, offsets);
    // Three glyphs give four offsets: the left edge of each glyph, then the end of the text. So
    // offsets[2] is where "x" starts and offsets[3] is the full width.
    ASSERT_EQ (offsets.size(), 4);
    EXPECT_NEAR (offsets[2], pair, 1.0e-6f);
    EXPECT_NEAR (offsets[3], pair + typeface->getStringWidth ("x"), 1.0e-6f);
}

TEST (BundledTypefaceTest, DataThatHoldsNoFontIsRefused)
{
    const juce::MemoryBlock noise (4096, true);
    BundledTypeface typeface (noise.getData(), noise.getSize());
    EXPECT_FALSE (typeface.isUsable());
    EXPECT_FALSE (typeface.loadGlyphIfPossible ('A'));
}

TEST (BundledTypefaceTest, TheLookGivesItForTheDefaultFontOnly)
{
    Look look;
    // This compares pointers, so sans() has to return the same shared object for a weight on each
    // call, not an equal copy.
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f)), BundledTypeface::sans (false));
    EXPECT_EQ (look.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)), BundledTypeface::sans (true));

    // A font asked for by name is the system's.
    const auto named = look.getTypefaceForFont (juce::Font ("DejaVu Serif", 12.0f, juce::Font::plain));
    ASSERT_NE (named, nullptr);
    EXPECT_EQ (named->getName(), "DejaVu Serif");
}
