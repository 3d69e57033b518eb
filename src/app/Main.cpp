#include "app/Main.h"

#include "core/Translations.h"
#include "ui/MainComponent.h"
#include "ui/Theme.h"
#include "ui/WindowDrag.h"

namespace
{
constexpr float windowCornerRadius = 12.0f;

// The credential store answers within milliseconds of the window being ready; the first frame
// waits at most this long for it. A store that is slow or absent costs no more than that
// before the form shows, and a stored session never shows the form before its catalogue.
constexpr int storedSessionWaitMs = 100;
} // namespace

VLMAccessApp::~VLMAccessApp()
{
    window = nullptr;
}

// The name and version are the build's (the CMake project's).
const juce::String VLMAccessApp::getApplicationName()
{
    return JUCE_APPLICATION_NAME_STRING;
}

const juce::String VLMAccessApp::getApplicationVersion()
{
    return JUCE_APPLICATION_VERSION_STRING;
}

void VLMAccessApp::initialise (const juce::String&)
{
    // Translations first, so every text built by the window's components is already translated.
    vlm::installTranslations();
    // The interface first: it asks the credential store for a stored session, a few D-Bus
    // round trips, which go on while the connection to the window system is opened.
    // The screen the store's answer decides is built before the window shows its first frame.
    // The hub's outside world is this system's: the service named by VLM_API, the desktop's
    // credential store, the system's install folders and the steady clock.
    auto content = std::make_unique<MainComponent> (HubEnvironment::system());
    if (content->getController().awaitStoredSession (storedSessionWaitMs))
        content->rebuild();
    window = std::make_unique<Window> (std::move (content));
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
VLMAccessApp::Window::Window (std::unique_ptr<juce::Component> content)
    : juce::DocumentWindow (JUCE_APPLICATION_NAME_STRING, Theme::bg, 0, true)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (0);
    setContentOwned (content.release(), true);
    fixedSize = { getWidth(), getHeight() };
    centreWithSize (fixedSize.x, fixedSize.y);
    setVisible (true);

    // The first frame is painted now rather than a repaint tick after the window is mapped;
    // a frame the window system drops before mapping it is painted again at its expose.
    if (auto* peer = getPeer())
        peer->performAnyPendingRepaintsNow();

    // Once shown, the corners are cut and the size is fixed.
    juce::MessageManager::callAsync ([self = SafePointer<Window> (this)] {
        if (self != nullptr)
        {
            windowRoundCorners (*self, self->fixedSize, windowCornerRadius);
            windowKeepSize (*self, self->fixedSize);
        }
    });
}

void VLMAccessApp::Window::activeWindowStatusChanged()
{
    DocumentWindow::activeWindowStatusChanged();

    if (isActiveWindow())
        if (auto* main = dynamic_cast<MainComponent*> (getContentComponent()))
            main->getController().windowActivated();
}

void VLMAccessApp::Window::moved()
{
    DocumentWindow::moved();
    windowKeepSize (*this, fixedSize);
}

void VLMAccessApp::Window::resized()
{
    DocumentWindow::resized();

    // A window manager taking the new window on can report a passing size; the hints tell it
    // again which size the window keeps, and it brings the window back to it.
    if (getWidth() != fixedSize.x || getHeight() != fixedSize.y)
        windowKeepSize (*this, fixedSize);
}

void VLMAccessApp::Window::paintOverChildren (juce::Graphics& g)
{
    DocumentWindow::paintOverChildren (g);

    // Not from inside the paint: once it is over.
    if (std::exchange (sizeHintsPending, false))
        juce::MessageManager::callAsync ([self = SafePointer<Window> (this)] {
            if (self != nullptr)
                windowKeepSize (*self, self->fixedSize);
        });
}

void VLMAccessApp::Window::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}
