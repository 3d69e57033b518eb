#include "ui/WindowDrag.h"

// The window chrome of a client-decorated window. Both functions are no-ops until the
// platform layer behind them lands.
void windowRoundCorners (float) {}

void windowDragRun() {}
