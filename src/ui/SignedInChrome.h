#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    What the main window draws itself when signed in, around its parts: the title of what
    is shown, at the right of the header the hub's notice and the offline line, and in the
    grid's place the message of an empty grid. A value the window fills for each paint.
*/
struct SignedInChrome
{
    juce::String title;
    juce::String status; // the hub's notice; empty: none
    bool offline = false;
    juce::String emptyGridText; // empty: the grid has cards, or the news show
    juce::Rectangle<int> gridArea; // where the empty grid's message is centred

    /** "Hors ligne · catalogue en cache", translated. */
    static juce::String offlineText();

    void paint (juce::Graphics&, int width) const;
};
