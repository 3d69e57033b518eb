/*
 * Feeds three optional callbacks from listeners registered on construction and taken off on
 * destruction. A focus change moves the key listener from the old control to the new one, which
 * riddenControl remembers; keyPressed and mouseDown hand what they hear to keyHeard and
 * clickHeard, which call the callbacks that are set.
 */
#include "ui/InputWatch.h"

InputWatch::InputWatch (juce::Component& rootToWatch)
    : root (rootToWatch)
{
    root.addKeyListener (this);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

InputWatch::~InputWatch()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    leaveRiddenControl();
    root.removeKeyListener (this);
}

bool InputWatch::isNavigationKey (const juce::KeyPress& key)
{
    for (auto code : { juce::KeyPress::tabKey, juce::KeyPress::returnKey, juce::KeyPress::spaceKey, juce::KeyPress::escapeKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey, juce::KeyPress::upKey, juce::KeyPress::downKey })
        if (key.isKeyCode (code))
            return true;

    return false;
}

void InputWatch::keyHeard (const juce::KeyPress& key)
{
    if (isNavigationKey (key) && onNavigationKey != nullptr)
        onNavigationKey();

    if (onKey != nullptr)
        onKey();
}

void InputWatch::clickHeard (const juce::Component* where)
{
    // The global listener hears clicks in the process's other windows too, so the component must
    // be the root or lie inside it.
    if (where != nullptr && (where == &root || root.isParentOf (where)) && onClick != nullptr)
        onClick();
}

bool InputWatch::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    // A key the focused control did not use travels on to the root: heard once only.
    if (origin == &root && riddenControl != nullptr && riddenControl != &root)
        return false;

    keyHeard (key);
    return false;
}

void InputWatch::mouseDown (const juce::MouseEvent& e)
{
    clickHeard (e.eventComponent);
}

void InputWatch::globalFocusChanged (juce::Component* focused)
{
    leaveRiddenControl();

    // The root is not ridden: leaving it later would take off the listener the constructor put
    // there.
    if (focused != nullptr && focused != &root && root.isParentOf (focused))
    {
        riddenControl = focused;
        focused->addKeyListener (this);
    }
}

void InputWatch::leaveRiddenControl()
{
    // The safe pointer gives null when the control was deleted meanwhile.
    if (auto* control = riddenControl.getComponent())
        control->removeKeyListener (this);

    riddenControl = nullptr;
}
