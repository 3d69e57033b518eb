#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The look-and-feel of the whole main window, in the colours of Theme.

    Buttons are plain juce::TextButtons; components choose their style by tagging them in
    their properties with the keys of ButtonTags, and this class reads the tags when it draws:
    flat (a navigation link without background), primary (the near-white button), size (the
    label size of a flat button), icon (a drawIcon icon), left (left-aligned label), underline
    (a bar under a flat button while it is toggled on) and badge (a short text in a pill after
    a flat button's label).
*/
class Look : public juce::LookAndFeel_V4
{
public:
    Look();

    //==============================================================================
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** The window's sans-serif text, regular or bold, in the typeface built into the hub. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    //==============================================================================
    /** Strokes a 14 × 14 line icon ("plugins", "reaktor", "updates", "shop", "news",
        "support" or "signout") in the current colour, its top-left corner at the area's;
        icons never scale. Other names draw nothing. */
    /** A button's label keeps this much room from either edge, in every language. */
    static constexpr int labelMargin = 6;

    /** The font made smaller, as little as needed, for the text to fit the width. */
    static juce::Font fittedLabelFont (juce::Font font, const juce::String& text, int width);

    static void drawIcon (juce::Graphics&, const juce::String& name, juce::Rectangle<float> area);

    /** The ring a control shows while it has the keyboard focus. */
    static void drawFocusRing (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour);

    /** Where a flat button's badge goes: after its label, drawn in this font in this area. */
    static juce::Rectangle<float> badgeArea (const juce::Font& labelFont, const juce::String& label, juce::Rectangle<int> labelArea, const juce::String& badge);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Look)
};
