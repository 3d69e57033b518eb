#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The round close mark of a panel: a dark disc with a white cross, and its focus ring
    while the keyboard is in use. It is there for the keyboard (Tab reaches it, Return and
    Space press it); mouse clicks go through it to the panel, which closes on any release
    inside the disc's square, dragged or not.
*/
class CloseButton : public juce::Button
{
public:
    CloseButton();
    ~CloseButton() override;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloseButton)
};
