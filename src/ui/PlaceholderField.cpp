#include "ui/PlaceholderField.h"

#include "ui/Theme.h"

PlaceholderField::PlaceholderField (const juce::String& nameOfField)
    : juce::TextEditor (nameOfField)
{
}

PlaceholderField::~PlaceholderField() = default;

void PlaceholderField::setPlaceholder (const juce::String& text)
{
    setTextToShowWhenEmpty (text, Theme::faint);
}

bool PlaceholderField::showsPlaceholder() const
{
    return getTextToShowWhenEmpty().isNotEmpty() && isEmpty();
}

void PlaceholderField::paintOverChildren (juce::Graphics& g)
{
    // The editor draws the placeholder only while it lacks the focus; this adds the focused
    // case, in the same place (at the indent, inside the border's width).
    juce::TextEditor::paintOverChildren (g);

    if (! hasKeyboardFocus (false) || ! showsPlaceholder())
        return;

    const juce::Rectangle<int> area (getLeftIndent(), getTopIndent(), getWidth() - getBorder().getLeftAndRight() - getLeftIndent(), getHeight() - getTopIndent());

    g.setColour (Theme::faint);
    g.setFont (getFont());
    g.drawText (getTextToShowWhenEmpty(), area, getJustificationType(), true);
}
