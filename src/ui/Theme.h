#pragma once

#include <juce_graphics/juce_graphics.h>

/** The one dark theme of the whole interface. */
namespace Theme
{
inline const juce::Colour bg { 0xff0b0c0f };
inline const juce::Colour header { 0xff090b10 };
inline const juce::Colour card { 0xff15171d };
inline const juce::Colour field { 0xff1d2028 };
inline const juce::Colour line { 0xff252936 };
inline const juce::Colour text { 0xffeceff5 };
inline const juce::Colour dim { 0xff868da0 };
inline const juce::Colour faint { 0xff4b5164 };
inline const juce::Colour onAccent { 0xff0b0c0f };

/** The default typeface at size × 1.2, plain or bold: every interface font comes from here. */
inline juce::Font font (float size, bool bold)
{
    return juce::Font (size * 1.2f, bold ? juce::Font::bold : juce::Font::plain);
}
} // namespace Theme
