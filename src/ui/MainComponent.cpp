#include "ui/MainComponent.h"

#include "ui/Theme.h"

MainComponent::MainComponent()
{
    setSize (1000, 680);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (Theme::bg);
}
