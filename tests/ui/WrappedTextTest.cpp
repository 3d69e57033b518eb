/*
 * Checks how WrappedText breaks a text into lines, when it cuts with an ellipsis, and where it
 * places the glyphs. The parameterised test holds general rules against a table of texts, widths
 * and line limits; the two plain tests cover a text that fills its lines exactly and the arranged
 * glyphs. Expected widths are measured with the same font that is given to the wrapper, so no
 * pixel width of a glyph is written down here.
 */
#include "ui/WrappedText.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace
{
// Built from the code point, so it does not depend on how a char literal is decoded.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

/** The text without any white space, to compare what the lines hold with the source text. */
juce::String letters (const juce::String& text)
{
    // Joining lines with a space puts one inside any word that was broken across them, so white
    // space cannot take part in the comparison.
    return text.removeCharacters (" \t\r\n");
}

// One row of the table: a UTF-8 text, the limits it is wrapped to, and whether part of it must be
// left out.
struct WrapCase
{
    const char* text;
    float width;
    int maximumLines;
    bool cut;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrapCase. The length is in bytes: "Terminé" counts 8, its accented letter taking two.
void PrintTo (const WrapCase& c, std::ostream* os)
{
    *os << c.width << " px, " << c.maximumLines << " lines, " << std::strlen (c.text) << " bytes";
}

class WrappedTextTest : public ::testing::TestWithParam<WrapCase>
{
};
} // namespace

TEST_P (WrappedTextTest, FillsTheWidthAtNaturalWidthAndCutsOnlyWhatDoesNotFit)
{
    const auto& c = GetParam();
    const auto font = Theme::font (10.0f, false);
    const auto text = juce::String::fromUTF8 (c.text);
    const WrappedText wrapped (font, text, c.width, c.maximumLines);
    const auto& lines = wrapped.getLines();

    // Holds for the blank text too: it must still give a line, and the lookup of the last line
    // below relies on that.
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_LE (lines.size(), c.maximumLines);
    EXPECT_EQ (wrapped.isCut(), c.cut);
    // The ellipsis and isCut() must agree, in both directions.
    EXPECT_EQ (lines[lines.size() - 1].endsWith (ellipsis), c.cut);

    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_LE (font.getStringWidthFloat (lines[i]), c.width) << lines[i];

        // A line ends only where the next word (or letter) would no longer fit.
        if (i + 1 < lines.size() && ! text.containsAnyOf ("\n"))
        {
            // Texts with a newline are left out because their lines may end early. When a long
            // word is broken, the next line has no space and is taken whole.
            const auto next = lines[i + 1].upToFirstOccurrenceOf (" ", false, false);
            EXPECT_GT (font.getStringWidthFloat (lines[i] + " " + next), c.width) << lines[i];
        }
    }

    // Without an ellipsis upToLastOccurrenceOf() returns the whole string, so this serves uncut
    // texts as well.
    const auto shown = letters (lines.joinIntoString (" ").upToLastOccurrenceOf (ellipsis, false, false));
    // A cut text must show a true prefix of the source: nothing skipped or reordered, and
    // something missing at the end.
    if (c.cut)
        EXPECT_TRUE (letters (text).startsWith (shown) && shown.length() < letters (text).length());
    else
        EXPECT_EQ (shown, letters (text));
}

// The long German word appears twice at 80 px: five lines hold it by breaking inside the word, two
// do not. The newline texts show the line limit cutting although the width is ample.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    WrappedTextTest,
    ::testing::Values (
        WrapCase { "Terminé", 320.0f, 3, false },
        WrapCase { "Ungültige Daten. Prüfe die E-Mail (und mindestens 10 Zeichen für das Passwort).", 320.0f, 3, false },
        WrapCase { "La descarga ha fallado. Revisa tu conexión y vuelve a intentarlo.", 268.0f, 2, false },
        WrapCase { "Quilon recrea la compresión suave y los armónicos delicados de un magnetófono bien cuidado. Un solo mando lleva de una cohesión sutil a un color denso. "
                   "Quilon recrea la compresión suave y los armónicos delicados de un magnetófono bien cuidado. Un solo mando lleva de una cohesión sutil a un color denso.",
                   376.0f,
                   3,
                   true },
        WrapCase { "Zwischengespeicherterkatalogeintragsverwaltungsprogramm", 80.0f, 5, false },
        WrapCase { "Zwischengespeicherterkatalogeintragsverwaltungsprogramm", 80.0f, 2, true },
        WrapCase { "Erste Zeile\nZweite Zeile", 320.0f, 2, false },
        WrapCase { "Erste Zeile\nZweite Zeile\nDritte Zeile", 320.0f, 2, true },
        WrapCase { "   ", 100.0f, 2, false }));

TEST (WrappedTextTest, ExactlyTheAllowedLinesEndWithoutEllipsis)
{
    const auto font = Theme::font (10.0f, false);
    const auto line = juce::String ("Quatre mots bien courts");
    // The width is exactly that of one phrase, so a line that just fits must be accepted and the
    // next word must go to the following line.
    const auto width = font.getStringWidthFloat (line);

    const WrappedText three (font, line + " " + line + " " + line, width, 3);
    EXPECT_EQ (three.getLines(), juce::StringArray (line, line, line));
    EXPECT_FALSE (three.isCut());

    const WrappedText two (font, line + " " + line + " " + line, width, 2);
    EXPECT_TRUE (two.isCut());
    // Cutting alters only the last allowed line; the one before stays whole.
    EXPECT_EQ (two.getLines()[0], line);
    EXPECT_TRUE (two.getLines()[1].endsWith (ellipsis));
}

TEST (WrappedTextTest, GlyphsKeepTheirNaturalWidthAndStayInsideTheArea)
{
    const auto font = Theme::font (11.0f, false);
    const auto text = juce::String::fromUTF8 ("Neuigkeiten und Angebote von Velmora erhalten (optional), dazu eine Zeile mehr für den Umbruch.");
    const juce::Rectangle<float> area (40.0f, 20.0f, 294.0f, 60.0f);

    for (const auto justification : { juce::Justification::topLeft, juce::Justification::centredTop, juce::Justification::centredLeft })
    {
        const WrappedText wrapped (font, text, area.getWidth(), 3);
        auto glyphs = wrapped.arrange (area, justification);
        // With a single line the checks on line breaks and glyph indices would say little.
        ASSERT_GE (wrapped.getLines().size(), 2);

        // Index of the current line's first glyph. The arrangement is expected to hold one glyph
        // per character, spaces included, line after line: a first line of 20 characters takes
        // glyphs 0 to 19 and the next starts at 20.
        int first = 0;
        float widest = 0.0f;

        for (const auto& line : wrapped.getLines())
        {
            const auto last = first + line.length() - 1;
            // Stops the test before an index past the end is read.
            ASSERT_LT (last, glyphs.getNumGlyphs());

            // The line spans exactly its natural width: nothing was squeezed to fit.
            const auto span = glyphs.getGlyph (last).getRight() - glyphs.getGlyph (first).getLeft();
            EXPECT_NEAR (span, font.getStringWidthFloat (line), 0.01f) << line;
            EXPECT_GE (glyphs.getGlyph (first).getLeft(), area.getX() - 0.01f);
            EXPECT_LE (glyphs.getGlyph (last).getRight(), area.getRight() + 0.01f);
            widest = juce::jmax (widest, span);
            first = last + 1;
        }

        // Every glyph belongs to a line, with none left over.
        EXPECT_EQ (first, glyphs.getNumGlyphs());
        // At 294 px the widest line must exceed 220.5 px.
        EXPECT_GT (widest, area.getWidth() * 0.75f) << "the lines use the width they are given";

        // A count of -1 takes in all glyphs, and false leaves white space out of the box.
        const auto box = glyphs.getBoundingBox (0, -1, false);
        EXPECT_GE (box.getY(), area.getY() - 0.01f);
        EXPECT_LE (box.getBottom(), area.getBottom() + 0.01f);
    }
}
