#pragma once

namespace juce
{
class Component;
}

/** Rounds the corners of the application's windows to the given radius. */
void windowRoundCorners (float radius);

/** Tells the window manager that a window keeps the size it has now: its smallest and largest
    sizes both become that size, so the manager offers no resizing and refuses requests for it. */
void windowKeepSize (juce::Component& window);

/** Moves the active window with the mouse until the left button is released. Call it from
    the handler of a left-button press while the button is still held. */
void windowDragRun();
