#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    A long text wrapped in a column of fixed width that scrolls instead of being cut: by
    the wheel, by the keys its owner passes on (arrows, Page Up and Down, Home, End) and by
    a thin scroll bar at its right, drawn by the window's look. The text column keeps its
    width whether the bar shows or not; the bar sits in the margin beside it.
*/
class ScrollingText : public juce::Viewport
{
public:
    /** The width the scroll bar takes beside the text column. */
    static constexpr int barWidth = 6, barGap = 4;

    ScrollingText();
    ~ScrollingText() override;

    /** Replaces the text and goes back to its top; the same text keeps the position. */
    void setText (const juce::String& text, const juce::Font& font, juce::Colour colour);

    /** Places the text column; the bar goes to its right. */
    void setColumn (juce::Rectangle<int> column);

    /** Scrolls for a vertical movement key; false for any other key. */
    bool scrollFor (const juce::KeyPress& key);

private:
    class Page;
    std::unique_ptr<Page> page;

    void layOut();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingText)
};
