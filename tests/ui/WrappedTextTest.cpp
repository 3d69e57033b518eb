/*
 * Checks how text is broken into lines, first on the line breaker itself and then on the pictures
 * of components that show its text. The first half measures each line with the font that wrapped
 * it and compares the lines and glyphs with the source text. The second half renders a window, a
 * card and a panel to an image and judges them by the bounds of the text-coloured pixels, since
 * squeezed text betrays itself only by too few lines. Those picture tests first make sure that
 * their text could have been squeezed; otherwise they would prove nothing.
 */
#include "ui/WrappedText.h"
#include "ui/DetailPanel.h"
#include "ui/MainFixture.h"
#include "ui/ProductCard.h"

namespace
{
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

/** The text without any white space, to compare what the lines hold with the source text. */
juce::String letters (const juce::String& text)
{
    return text.removeCharacters (" \t\r\n");
}

// One text to wrap and the outcome expected of it. The widths count on Theme::font (10.0f, false),
// the font the test measures with.
struct WrapCase
{
    // UTF-8 bytes, so it has to be decoded with fromUTF8 before measuring. It must not itself end
    // in an ellipsis, as the test takes a final ellipsis as the sign of a cut.
    const char* text;
    float width;
    int maximumLines;
    // Whether some of the text is expected to be left out for want of lines.
    bool cut;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WrapCase. Without it a failing case would be printed as raw bytes.
void PrintTo (const WrapCase& c, std::ostream* os)
{
    *os << c.width << " px, " << c.maximumLines << " lines, " << std::strlen (c.text) << " bytes";
}

class Wrapping : public ::testing::TestWithParam<WrapCase>
{
};
} // namespace

// Holds for every case: no line is wider than allowed, none ends earlier than it must, and only a
// cut text loses letters.
TEST_P (Wrapping, FillsTheWidthAtNaturalWidthAndCutsOnlyWhatDoesNotFit)
{
    const auto& c = GetParam();
    const auto font = Theme::font (10.0f, false);
    const auto text = juce::String::fromUTF8 (c.text);
    const WrappedText wrapped (font, text, c.width, c.maximumLines);
    const auto& lines = wrapped.getLines();

    // Asserted rather than expected, because the last line is indexed below; even the blank text
    // must yield a line.
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_LE (lines.size(), c.maximumLines);
    EXPECT_EQ (wrapped.isCut(), c.cut);
    EXPECT_EQ (lines[lines.size() - 1].endsWith (ellipsis), c.cut);

    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_LE (font.getStringWidthFloat (lines[i]), c.width) << lines[i];

        // A line ends only where the next word (or letter) would no longer fit.
        if (i + 1 < lines.size() && ! text.containsAnyOf ("\n"))
        {
            // The first word of the next line, put back behind this one, must overflow the width.
            // Texts with a newline are left out: "Erste Zeile" ends long before 320 px although
            // "Zweite" would still fit.
            const auto next = lines[i + 1].upToFirstOccurrenceOf (" ", false, false);
            EXPECT_GT (font.getStringWidthFloat (lines[i] + " " + next), c.width) << lines[i];
        }
    }

    // Breaking swaps spaces and newlines for line ends, so only the letters are compared. Without
    // an ellipsis upToLastOccurrenceOf returns the whole string, which lets one expression serve
    // both outcomes.
    const auto shown = letters (lines.joinIntoString (" ").upToLastOccurrenceOf (ellipsis, false, false));
    if (c.cut)
        EXPECT_TRUE (letters (text).startsWith (shown) && shown.length() < letters (text).length());
    else
        EXPECT_EQ (shown, letters (text));
}

// The cases pair up around the limits: the same long word, which has no space to break at, fits in
// five lines of 80 px but not in two, and two lines hold two forced lines but not three. The blank
// text checks that nothing to show is not taken for a cut.
INSTANTIATE_TEST_SUITE_P (
    Texts,
    Wrapping,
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

// The width is exactly that of one line, so a text as wide as its column must still count as
// fitting, and a text that fills the last allowed line must not be marked as cut.
TEST (WrappedText, ExactlyTheAllowedLinesEndWithoutEllipsis)
{
    const auto font = Theme::font (10.0f, false);
    const auto line = juce::String ("Quatre mots bien courts");
    const auto width = font.getStringWidthFloat (line);

    const WrappedText three (font, line + " " + line + " " + line, width, 3);
    EXPECT_EQ (three.getLines(), juce::StringArray (line, line, line));
    EXPECT_FALSE (three.isCut());

    // The same three lines with room for two: the first stays untouched and the second, already
    // full, has to carry the ellipsis.
    const WrappedText two (font, line + " " + line + " " + line, width, 2);
    EXPECT_TRUE (two.isCut());
    EXPECT_EQ (two.getLines()[0], line);
    EXPECT_TRUE (two.getLines()[1].endsWith (ellipsis));
}

TEST (WrappedText, GlyphsKeepTheirNaturalWidthAndStayInsideTheArea)
{
    const auto font = Theme::font (11.0f, false);
    const auto text = juce::String::fromUTF8 ("Neuigkeiten und Angebote von Velmora erhalten (optional), dazu eine Zeile mehr für den Umbruch.");
    const juce::Rectangle<float> area (40.0f, 20.0f, 294.0f, 60.0f);

    // Placement may shift the lines but must not scale them, so each justification goes through
    // the same measurements.
    for (const auto justification : { juce::Justification::topLeft, juce::Justification::centredTop, juce::Justification::centredLeft })
    {
        const WrappedText wrapped (font, text, area.getWidth(), 3);
        auto glyphs = wrapped.arrange (area, justification);
        ASSERT_GE (wrapped.getLines().size(), 2);

        // Index of the current line's first glyph. The arrangement is expected to hold one glyph
        // per character, spaces included, with the lines one after the other.
        int first = 0;
        float widest = 0.0f;

        for (const auto& line : wrapped.getLines())
        {
            const auto last = first + line.length() - 1;
            ASSERT_LT (last, glyphs.getNumGlyphs());

            // The line spans exactly its natural width: nothing was squeezed to fit.
            const auto span = glyphs.getGlyph (last).getRight() - glyphs.getGlyph (first).getLeft();
            EXPECT_NEAR (span, font.getStringWidthFloat (line), 0.01f) << line;
            EXPECT_GE (glyphs.getGlyph (first).getLeft(), area.getX() - 0.01f);
            EXPECT_LE (glyphs.getGlyph (last).getRight(), area.getRight() + 0.01f);
            widest = juce::jmax (widest, span);
            first = last + 1;
        }

        // All glyphs are accounted for: none was added or dropped between the lines.
        EXPECT_EQ (first, glyphs.getNumGlyphs());
        // At least one line must pass 220.5 of the 294 px, so breaking far too early fails as
        // well.
        EXPECT_GT (widest, area.getWidth() * 0.75f) << "the lines use the width they are given";

        // From glyph 0 to the end (-1), leaving white space out of the box.
        const auto box = glyphs.getBoundingBox (0, -1, false);
        EXPECT_GE (box.getY(), area.getY() - 0.01f);
        EXPECT_LE (box.getBottom(), area.getBottom() + 0.01f);
    }
}

//==============================================================================
namespace
{
auto isTextInk()
{
    return [] (juce::Colour c) { return near (c, Theme::text, 40); };
}

/** A precondition of the pictures below: the text is too long for one line at its natural
    width, yet short enough that squeezing it sideways would have kept it on one line. */
void expectSqueezableOntoOneLine (const juce::Font& font, const juce::String& text, float width)
{
    // For a 320 px column and a minimum scale of 0.7, say, the text has to measure between 320 and
    // about 457 px. A failed assertion leaves only this helper; the calling test goes on, already
    // marked as failed.
    const auto natural = font.getStringWidthFloat (text);
    ASSERT_GT (natural, width);
    ASSERT_LT (natural * juce::Font::getDefaultMinimumHorizontalScaleFactor(), width);
}
} // namespace

using WrappedNotice = MainTest;

TEST_F (WrappedNotice, ALongNoticeUnderTheFormTakesTwoLines)
{
    const auto notice = juce::String::fromUTF8 ("Ungültige Daten. Prüfe die E-Mail (und mindestens 10 Zeichen für das Passwort).");
    expectSqueezableOntoOneLine (Theme::font (10.0f, false), notice, 320.0f);

    controller.setNotice (notice);
    main.rebuild();

    // The scan starts just below the button, to keep other text out, and reaches 40 px past the
    // 340 to 660 column on both sides, so text that overflows is seen and not clipped away.
    const auto top = boundsOf ("forgotButton").getBottom() + 1;
    const auto ink = inkBounds (snapshot (main), { 300, top, 400, 680 - top }, isTextInk());
    EXPECT_GT (ink.getHeight(), 18) << "one line squeezed sideways instead of two";
    EXPECT_GE (ink.getX(), 340);
    EXPECT_LE (ink.getRight(), 660);
}

using WrappedPanels = UiTest;

TEST_F (WrappedPanels, ACardMessageWrapsOntoItsSecondLine)
{
    const auto message = juce::String::fromUTF8 ("La descarga ha fallado. Revisa tu conexión y vuelve a intentarlo.");
    expectSqueezableOntoOneLine (Theme::font (10.0f, false), message, 268.0f);

    ProductCard card (controller, demoProduct ("orsa"));
    card.setSize (300, 278);
    endJob ("orsa", message);
    card.update(); // as the next refresh would

    // Only the lower part of the card is scanned. The right limit of 284 is the 16 px margin plus
    // the 268 px the message was measured against.
    const auto ink = inkBounds (snapshot (card), { 0, 200, 300, 78 }, isTextInk());
    EXPECT_GT (ink.getHeight(), 18) << "one line squeezed sideways instead of two";
    EXPECT_LE (ink.getRight(), 284);
}

TEST_F (WrappedPanels, TheDetailDescriptionUsesTheWholeColumn)
{
    DetailPanel panel (controller);
    panel.setSize (440, 636);
    panel.setLookAndFeel (&look);
    const auto font = Theme::font (13.0f, false);

    // A description of one and a half column widths used to be cut into two half-width lines;
    // a long one must keep every line at natural width, however many lines that takes.
    for (const auto* text : { "Un solo mando lleva de una cohesión sutil a un color denso y cálido.",
                              "Quilon recrea la compresión suave y los armónicos delicados de un magnetófono bien cuidado. "
                              "Un solo mando lleva de una cohesión sutil a un color denso." })
    {
        auto p = demoProduct ("quilon");
        p.description = juce::String::fromUTF8 (text);
        panel.show (p);

        // The expected number of lines, wrapped separately at the column's 376 px; the limit of 10
        // is there to leave the text uncut.
        const auto lines = WrappedText (font, p.description, 376.0f, 10).getLines().size();
        ASSERT_GE (lines, 2) << text;

        // The column runs from x = 32 to 408. Some line has to reach past 332, four fifths of the
        // way. The ink of n lines is taller than n - 1 line heights and shorter than n, so its
        // height tells how many were drawn.
        const auto ink = inkBounds (snapshot (panel), { 0, 460, 440, 176 }, isTextInk());
        EXPECT_GT (ink.getRight(), 32 + 376 * 4 / 5) << "lines broken well before the column's edge: " << text;
        EXPECT_LE (ink.getRight(), 408) << text;
        EXPECT_GT (ink.getHeight(), (float) (lines - 1) * font.getHeight()) << "fewer lines, squeezed sideways: " << text;
        EXPECT_LT (ink.getHeight(), (float) lines * font.getHeight()) << text;
    }

    // The panel does not own its look, so it lets go of it before it is destroyed.
    panel.setLookAndFeel (nullptr);
}
