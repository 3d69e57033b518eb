/*
 * Keeps one flag shared by the whole process and, when it flips, repaints just the focused
 * component, since shownOn is false for a component without the focus.
 */
#include "ui/FocusRings.h"

namespace
{
bool ringsShown = false;
} // namespace

bool FocusRings::shownOn (const juce::Component& c)
{
    return ringsShown && c.hasKeyboardFocus (false);
}

bool FocusRings::shown() noexcept
{
    return ringsShown;
}

void FocusRings::show()
{
    set (true);
}

void FocusRings::hide()
{
    set (false);
}

void FocusRings::set (bool shouldShow)
{
    if (ringsShown == shouldShow)
        return;

    ringsShown = shouldShow;

    if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
        focused->repaint();
}
