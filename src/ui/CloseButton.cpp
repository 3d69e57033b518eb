/*
 * Sets up a button that takes keyboard focus but lets the mouse through, and paints it from its
 * bounds alone, the same whether hovered or pressed.
 */
#include "ui/CloseButton.h"

#include "core/Translations.h"
#include "ui/FocusRings.h"

CloseButton::CloseButton()
    : juce::Button ("closeButton")
{
    setComponentID ("closeButton");
    setTitle ("×"_u);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
    setInterceptsMouseClicks (false, false);
}

CloseButton::~CloseButton() = default;

void CloseButton::paintButton (juce::Graphics& g, bool, bool)
{
    // Drawn for a 32-pixel square: the cross spans 10 pixels about its middle.
    const auto area = getLocalBounds().toFloat();
    const auto centre = area.getCentre();

    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillEllipse (area);
    g.setColour (juce::Colours::white);
    g.drawLine (centre.x - 5.0f, centre.y - 5.0f, centre.x + 5.0f, centre.y + 5.0f, 1.6f);
    g.drawLine (centre.x + 5.0f, centre.y - 5.0f, centre.x - 5.0f, centre.y + 5.0f, 1.6f);

    if (FocusRings::shownOn (*this))
    {
        g.setColour (juce::Colours::white);
        // The stroke is centred on its path, so an inset of half its 1.5-pixel width keeps the
        // ring's outer edge on the disc's edge.
        g.drawEllipse (area.reduced (0.75f), 1.5f);
    }
}
