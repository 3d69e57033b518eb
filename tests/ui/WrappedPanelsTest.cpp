/*
 * Draws a product card and a detail panel off screen and judges how their texts wrap by the bounds
 * of the text-coloured pixels. Each test sets a text, refreshes the component, then checks the
 * ink's height for the number of lines and its right edge for the column used.
 */
#include "ui/DetailPanel.h"
#include "ui/ProductCard.h"
#include "ui/SqueezedText.h"
#include "ui/UiFixture.h"
#include "ui/WrappedText.h"

using WrappedPanelsTest = UiTest;

TEST_F (WrappedPanelsTest, ACardMessageWrapsOntoItsSecondLine)
{
    const auto message = juce::String::fromUTF8 ("La descarga ha fallado. Revisa tu conexión y vuelve a intentarlo.");
    // If the message could not be squeezed onto one line, the height check below would prove
    // nothing about squeezing.
    expectSqueezableOntoOneLine (Theme::font (10.0f, false), message, 268.0f);

    ProductCard card (controller, demoProduct ("orsa"));
    card.setSize (300, 278);
    endJob ("orsa", message);
    card.update(); // as the next refresh would

    const auto ink = inkBounds (snapshot (card), { 0, 200, 300, 78 }, isTextInk());
    EXPECT_GT (ink.getHeight(), 18) << "one line squeezed sideways instead of two";
    // The card's 268 px text column, starting at 16, ends at 284.
    EXPECT_LE (ink.getRight(), 284);
}

TEST_F (WrappedPanelsTest, TheDetailDescriptionUsesTheWholeColumn)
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

        // The expected line count comes from wrapping at 376 px, the panel's 440 less 32 on each
        // side.
        const auto lines = WrappedText (font, p.description, 376.0f, 10).getLines().size();
        ASSERT_GE (lines, 2) << text;

        const auto ink = inkBounds (snapshot (panel), { 0, 460, 440, 176 }, isTextInk());
        // 376 * 4 / 5 is 300 in integers, so some line must reach past x = 332 of a column ending
        // at 408.
        EXPECT_GT (ink.getRight(), 32 + 376 * 4 / 5) << "lines broken well before the column's edge: " << text;
        EXPECT_LE (ink.getRight(), 408) << text;
        // Ink leaves out the blank space above the first line and below the last, so two lines
        // measure between one and two font heights.
        EXPECT_GT (ink.getHeight(), (float) (lines - 1) * font.getHeight()) << "fewer lines, squeezed sideways: " << text;
        EXPECT_LT (ink.getHeight(), (float) lines * font.getHeight()) << text;
    }

    panel.setLookAndFeel (nullptr);
}
