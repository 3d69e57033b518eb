#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    Sees every key press and mouse click the person makes in one window, before the control
    that takes them, and tells its owner; it never uses an input up.

    Clicks come through the desktop's global mouse listener. Keys come through a key listener
    that rides on whichever control holds the keyboard focus (a component's key listeners
    hear a key before the component itself), and on the window's root for keys that reach it.
*/
class InputWatch : private juce::MouseListener,
                   private juce::KeyListener,
                   private juce::FocusChangeListener
{
public:
    /** Watches the input of the window whose content is this root. */
    explicit InputWatch (juce::Component& rootToWatch);
    ~InputWatch() override;

    /** A key that moves or acts through the keyboard: Tab, an arrow, Return, Space, Escape. */
    std::function<void()> onNavigationKey;

    /** Any key press, navigation keys included. */
    std::function<void()> onKey;

    /** A mouse button went down anywhere in the window. */
    std::function<void()> onClick;

    /** Whether a key is one of the navigation keys. */
    static bool isNavigationKey (const juce::KeyPress& key);

    /** What the watch does with a key that reached a watched control (public for tests). */
    void keyHeard (const juce::KeyPress& key);

    /** What the watch does with a mouse press on a component (public for tests). */
    void clickHeard (const juce::Component* where);

private:
    juce::Component& root;
    juce::Component::SafePointer<juce::Component> riddenControl;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void mouseDown (const juce::MouseEvent&) override;
    void globalFocusChanged (juce::Component* focused) override;
    void leaveRiddenControl();

    JUCE_DECLARE_NON_COPYABLE (InputWatch)
};
