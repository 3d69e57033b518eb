/*
 * Draws the main window with a long German notice and measures its text-coloured pixels, to tell
 * two wrapped lines from one squeezed line.
 */
#include "ui/MainFixture.h"
#include "ui/SqueezedText.h"

using WrappedNoticeTest = MainTest;

TEST_F (WrappedNoticeTest, ALongNoticeUnderTheFormTakesTwoLines)
{
    const auto notice = juce::String::fromUTF8 ("Ungültige Daten. Prüfe die E-Mail (und mindestens 10 Zeichen für das Passwort).");
    expectSqueezableOntoOneLine (Theme::font (10.0f, false), notice, 320.0f);

    controller.setNotice (notice);
    main.rebuild();

    // Starting below the button keeps its own label out of the measured ink.
    const auto top = boundsOf ("forgotButton").getBottom() + 1;
    const auto ink = inkBounds (snapshot (main), { 300, top, 400, 680 - top }, isTextInk());
    EXPECT_GT (ink.getHeight(), 18) << "one line squeezed sideways instead of two";
    // 340 to 660 is the 320 px width used above.
    EXPECT_GE (ink.getX(), 340);
    EXPECT_LE (ink.getRight(), 660);
}
