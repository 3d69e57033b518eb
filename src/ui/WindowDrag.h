#pragma once

/** Rounds the corners of the application's windows to the given radius. */
void windowRoundCorners (float radius);

/** Moves the active window with the mouse until the left button is released. Call it from
    the handler of a left-button press while the button is still held. */
void windowDragRun();
