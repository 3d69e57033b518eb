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

    // Once shown, the window has its final size: the corners are cut and the size is fixed.
    juce::MessageManager::callAsync ([self = SafePointer<Window> (this)] {
        windowRoundCorners (windowCornerRadius);
        if (self != nullptr)
            windowKeepSize (*self);
    });
}

void VLMAccessApp::Window::moved()
{
    DocumentWindow::moved();
    windowKeepSize (*this);
}

void VLMAccessApp::Window::paintOverChildren (juce::Graphics& g)
{
    DocumentWindow::paintOverChildren (g);

    // Not from inside the paint: once it is over.
    if (std::exchange (sizeHintsPending, false))
        juce::MessageManager::callAsync ([self = SafePointer<Window> (this)] {
            if (self != nullptr)
                windowKeepSize (*self);
        });
}

void VLMAccessApp::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
