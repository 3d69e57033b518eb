#pragma once

#include "hub/Controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The content of the application's single window and the root of the interface. It owns
    the one Controller, which it constructs before every control and destroys after them.
*/
class MainComponent : public juce::Component
{
public:
    MainComponent();
    ~MainComponent() override;

    void paint (juce::Graphics& g) override;

    Controller& getController() noexcept { return controller; }

private:
    Controller controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
