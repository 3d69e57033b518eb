#pragma once

#include <juce_graphics/juce_graphics.h>

namespace juce
{
class Component;
}

/* Both take the size the window is meant to have (in logical pixels), never the one it has at
   the moment: while a window manager takes a new window on, the window can pass through other
   sizes, and a mask or size hint made for one of those would stay. */

/** Rounds the corners of a window of the given size to the given radius. */
void windowRoundCorners (juce::Component& window, juce::Point<int> size, float radius);

/** Tells the window manager that a window keeps the given size: its smallest and largest sizes
    both become that size, so the manager offers no resizing, refuses requests for it and
    brings the window back to it. */
void windowKeepSize (juce::Component& window, juce::Point<int> size);

/** The part of the screen the window manager leaves to windows (its work area), in real
    pixels; the whole screen when no manager says. Empty without a window system. */
juce::Rectangle<int> windowWorkArea();

/** Moves the active window with the mouse until the left button is released. Call it from
    the handler of a left-button press while the button is still held. */
void windowDragRun();
