#pragma once

#include "ui/TitleRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    What the main window draws itself when signed in, around its parts: the title of what
    is shown and the offline label in their places of the title row, the hub's notice on
    its line below the header, and in the grid's place the message of an empty grid. A
    value the window fills for each paint.
*/
struct SignedInChrome
{
    TitleRow::FittedTitle title;
    juce::Rectangle<int> titleArea, offlineArea;
    bool offline = false;
    juce::String notice; // the hub's notice; empty: none
    juce::Rectangle<int> noticeArea;
    juce::String emptyGridText; // empty: the grid has cards, or the news show
    juce::Rectangle<int> gridArea; // where the empty grid's message is centred

    /** "Hors ligne · catalogue en cache", translated. */
    static juce::String offlineText();

    /** The notice's font; it takes at most two lines of it. */
    static juce::Font noticeFont();

    void paint (juce::Graphics&) const;
};
