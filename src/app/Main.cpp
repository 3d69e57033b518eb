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

/** A window that the display's scale would make larger than the screen's work area is shown
    at the largest scale that fits instead. Text stays sharp: everything is still drawn at the
    screen's own resolution, only smaller. */
void scaleToFitScreen (juce::Point<int> size)
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    const auto work = windowWorkArea();
    if (display == nullptr || work.isEmpty() || size.x <= 0 || size.y <= 0)
        return;

    // The display's scale is real pixels per logical one, the global factor included.
    const auto fits = juce::jmin (work.getWidth() / static_cast<double> (size.x), work.getHeight() / static_cast<double> (size.y));
    if (fits < display->scale)
        desktop.setGlobalScaleFactor (static_cast<float> (desktop.getGlobalScaleFactor() * fits / display->scale));
}

/** The window's place: centred in the screen's work area, or on the screen when there is none. */
juce::Rectangle<int> placeOnScreen (juce::Point<int> size)
{
    const auto work = windowWorkArea();
    if (work.isEmpty())
        return {};

    // The displays' logical pixels are those of a window at the global scale of 1.
    const auto& desktop = juce::Desktop::getInstance();
    const auto logical = desktop.getDisplays().physicalToLogical (work).toFloat() / desktop.getGlobalScaleFactor();
    return logical.toNearestInt().withSizeKeepingCentre (size.x, size.y);
}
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
    scaleToFitScreen ({ content->getWidth(), content->getHeight() });
    window = std::make_unique<Window> (std::move (content));

    // The state it starts in; the window system tells every change after (a window it never
    // gives the focus stays inactive).
    if (auto* main = dynamic_cast<MainComponent*> (window->getContentComponent()))
        main->getController().windowActiveChanged (window->isActiveWindow());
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
    if (const auto place = placeOnScreen (fixedSize); ! place.isEmpty())
        setBounds (place);
    else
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

    if (auto* main = dynamic_cast<MainComponent*> (getContentComponent()))
    {
        auto& controller = main->getController();
        controller.windowActiveChanged (isActiveWindow());
        if (isActiveWindow())
            controller.windowActivated();
    }
}

bool VLMAccessApp::Window::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0))
    {
        juce::JUCEApplication::getInstance()->systemRequestedQuit();
        return true;
    }
    return DocumentWindow::keyPressed (key);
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
