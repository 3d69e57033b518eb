#include "app/Main.h"

#include "core/Translations.h"
#include "ui/MainComponent.h"
#include "ui/Theme.h"
#include "ui/WindowDrag.h"

namespace
{
constexpr float windowCornerRadius = 12.0f;
}

VLMAccessApp::~VLMAccessApp()
{
    window = nullptr;
}

const juce::String VLMAccessApp::getApplicationName()
{
    return "VLM Vavezi";
}

const juce::String VLMAccessApp::getApplicationVersion()
{
    return "0.1.0";
}

void VLMAccessApp::initialise (const juce::String&)
{
    // Translations first, so every text built by the window's components is already translated.
    vlm::installTranslations();
    window = std::make_unique<Window>();
}

void VLMAccessApp::shutdown()
{
    window = nullptr;
}

void VLMAccessApp::systemRequestedQuit()
{
    quit();
}

//==============================================================================
VLMAccessApp::Window::Window()
    : juce::DocumentWindow ("VLM Vavezi", Theme::bg, 0, true)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    juce::MessageManager::callAsync ([] { windowRoundCorners (windowCornerRadius); });
}

void VLMAccessApp::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
