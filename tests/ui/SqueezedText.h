#pragma once

#include "ui/Theme.h"
#include "ui/UiFixture.h"

#include <gtest/gtest.h>

// Texts too long for their line must wrap onto the next one, not shrink sideways as JUCE's
// drawFittedText would.

/** Whether a pixel is of the text colour (anti-aliased edges included). */
inline auto isTextInk()
{
    return [] (juce::Colour c) { return near (c, Theme::text, 40); };
}

/** A precondition of the pictures of long texts: the text is too long for one line at its natural
    width, yet short enough that squeezing it sideways would have kept it on one line. */
inline void expectSqueezableOntoOneLine (const juce::Font& font, const juce::String& text, float width)
{
    const auto natural = font.getStringWidthFloat (text);
    ASSERT_GT (natural, width);
    ASSERT_LT (natural * juce::Font::getDefaultMinimumHorizontalScaleFactor(), width);
}
