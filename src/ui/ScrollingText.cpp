#include "ui/ScrollingText.h"

#include "ui/WrappedText.h"

#include <limits>

//==============================================================================
/** The whole text, as tall as its lines; the viewport shows a window onto it. */
class ScrollingText::Page : public juce::Component
{
public:
    juce::String text;
    juce::Font font;
    juce::Colour colour;
    std::unique_ptr<WrappedText> wrapped;

    /** Wraps the text across a width; the page takes the height of its lines. */
    void wrapTo (int width)
    {
        // The lines depend on text, font and width, so a change to any of them needs a new wrap;
        // the colour is only read when painting.
        wrapped = std::make_unique<WrappedText> (font, text, (float) width, std::numeric_limits<int>::max());
        const auto lines = text.isEmpty() ? 0 : wrapped->getLines().size();
        // Rounded up so the last line is not cut: three lines of 14.4 make 43.2, hence 44.
        setSize (width, juce::roundToInt (std::ceil (font.getHeight() * (float) lines)));
    }

    void paint (juce::Graphics& g) override
    {
        if (wrapped == nullptr)
            return;

        g.setColour (colour);
        g.setFont (font);
        wrapped->arrange (getLocalBounds().toFloat(), juce::Justification::topLeft).draw (g);
    }
};

//==============================================================================
ScrollingText::ScrollingText()
    : page (std::make_unique<Page>())
{
    setScrollBarsShown (true, false);
    setScrollBarThickness (barWidth);
    setWantsKeyboardFocus (false);
    // The viewport itself takes the pointer over its text, or the wheel would go to whoever
    // holds it (JUCE's viewport lets clicks through to its content, which takes none here).
    setInterceptsMouseClicks (true, true);
    page->setInterceptsMouseClicks (false, false);
    setViewedComponent (page.get(), false);
}

ScrollingText::~ScrollingText()
{
    // The page member is destroyed before the Viewport base, so the viewport lets go of it first.
    setViewedComponent (nullptr, false);
}

void ScrollingText::setText (const juce::String& text, const juce::Font& font, juce::Colour colour)
{
    if (text == page->text && font == page->font && colour == page->colour)
        return;

    page->text = text;
    page->font = font;
    page->colour = colour;
    layOut();
    setViewPosition (0, 0);
    // A new text or colour may leave the page the same size, and then nothing else would redraw
    // it.
    page->repaint();
}

void ScrollingText::setColumn (juce::Rectangle<int> column)
{
    // A column 400 wide gives a viewport 410 wide; layOut() takes the same 10 off again.
    setBounds (column.withWidth (column.getWidth() + barGap + barWidth));
    layOut();
}

void ScrollingText::layOut()
{
    // Before the first setColumn() the width is 0, which would otherwise give -10.
    page->wrapTo (juce::jmax (0, getWidth() - barGap - barWidth));
    const auto line = juce::roundToInt (page->font.getHeight());
    setSingleStepSizes (line, line);
}

bool ScrollingText::scrollFor (const juce::KeyPress& key)
{
    const auto line = juce::roundToInt (page->font.getHeight());
    // A page step keeps one line in view for context: 200 high with lines of 16 moves 184. A very
    // low view still moves a whole line.
    const auto screen = juce::jmax (line, getViewHeight() - line);
    const auto bottom = juce::jmax (0, page->getHeight() - getViewHeight());
    auto y = getViewPositionY();

    if (key.isKeyCode (juce::KeyPress::upKey))
        y -= line;
    else if (key.isKeyCode (juce::KeyPress::downKey))
        y += line;
    else if (key.isKeyCode (juce::KeyPress::pageUpKey))
        y -= screen;
    else if (key.isKeyCode (juce::KeyPress::pageDownKey))
        y += screen;
    else if (key.isKeyCode (juce::KeyPress::homeKey))
        y = 0;
    else if (key.isKeyCode (juce::KeyPress::endKey))
        y = bottom;
    else
        return false;

    // A key that moves nothing travels on.
    y = juce::jlimit (0, bottom, y);
    if (y == getViewPositionY())
        return false;

    setViewPosition (0, y);
    return true;
}
