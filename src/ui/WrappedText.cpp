/*
 * Breaks a text into lines that fit a width, ends the last one with an ellipsis when lines had to
 * be left out, and turns the result into positioned glyphs. The wrapping happens once, in the
 * constructor; arrange only reads the stored lines, so another area moves them but does not wrap
 * them again. The static draw does both steps with a temporary object.
 */
#include "ui/WrappedText.h"

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
}

WrappedText::WrappedText (const juce::Font& fontToUse, const juce::String& text, float widthToFill, int maximumLines)
    : font (fontToUse), width (widthToFill)
{
    // wrap reads the last permitted line by index, so the limit must be at least 1.
    wrap (text.trim(), juce::jmax (1, maximumLines));
}

void WrappedText::wrap (const juce::String& text, int maximumLines)
{
    juce::StringArray all;

    for (const auto& paragraph : juce::StringArray::fromLines (text))
    {
        juce::String line;

        for (const auto& word : juce::StringArray::fromTokens (paragraph, " \t", {}))
        {
            // Runs of spaces produce empty tokens; skipping them leaves single spaces.
            if (word.isEmpty())
                continue;

            const auto longer = line.isEmpty() ? word : line + " " + word;
            if (widthOf (longer) <= width)
            {
                line = longer;
                continue;
            }

            // The line is still empty when a paragraph's first word is too wide; adding it would
            // put a blank line before that word.
            if (line.isNotEmpty())
                all.add (line);
            line = word;

            // A word wider than the whole line is broken where it reaches the edge.
            while (line.length() > 1 && widthOf (line) > width)
            {
                // At least one character is taken each time, so the loop ends even at a tiny
                // width. If four characters fit, a word of ten splits into 4, 4 and 2, and the
                // next word may join the last two.
                auto fits = line.length() - 1;
                while (fits > 1 && widthOf (line.substring (0, fits)) > width)
                    --fits;
                all.add (line.substring (0, fits));
                line = line.substring (fits);
            }
        }

        // An empty paragraph adds an empty line here, which keeps blank lines in the text.
        all.add (line);
    }

    if (all.isEmpty())
        all.add ({});

    cut = all.size() > maximumLines;

    if (! cut)
    {
        lines = all;
        return;
    }

    for (int i = 0; i < maximumLines - 1; ++i)
        lines.add (all[i]);
    // Gets the ellipsis even if it fits, because text after it is missing.
    lines.add (endWithEllipsis (all[maximumLines - 1]));
}

juce::String WrappedText::endWithEllipsis (const juce::String& text) const
{
    auto kept = text.trimEnd();
    // When nothing fits beside the ellipsis, it is returned alone.
    while (kept.isNotEmpty() && widthOf (kept + ellipsis) > width)
        kept = kept.dropLastCharacters (1).trimEnd();
    return kept + ellipsis;
}

juce::GlyphArrangement WrappedText::arrange (juce::Rectangle<float> area, juce::Justification justification) const
{
    const auto lineHeight = font.getHeight();
    const auto block = area.withSizeKeepingCentre (area.getWidth(), lineHeight * (float) lines.size());
    // The block is as wide as the area, so this settles only the height. Three lines of 20 in a
    // height of 100 start at 20 when centred, at 40 when at the bottom.
    const auto placed = justification.appliedToRectangle (block, area);

    juce::GlyphArrangement glyphs;

    for (int i = 0; i < lines.size(); ++i)
    {
        const auto lineWidth = widthOf (lines[i]);
        const auto x = justification.testFlags (juce::Justification::horizontallyCentred) ? area.getX() + (area.getWidth() - lineWidth) * 0.5f
                       : justification.testFlags (juce::Justification::right)             ? area.getRight() - lineWidth
                                                                                          : area.getX();
        // The y passed is the baseline, hence the added ascent.
        glyphs.addLineOfText (font, lines[i], x, placed.getY() + lineHeight * (float) i + font.getAscent());
    }

    return glyphs;
}

void WrappedText::draw (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification, int maximumLines)
{
    const auto font = g.getCurrentFont();
    // A height of 50 with a font height of 20 gives 2.5, cut to 2 lines; an area lower than one
    // line still gets one.
    const auto fitting = juce::jmax (1, juce::jmin (maximumLines, (int) ((float) area.getHeight() / font.getHeight())));

    WrappedText (font, text, (float) area.getWidth(), fitting).arrange (area.toFloat(), justification).draw (g);
}
