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
    juce::String title; // of the section or view shown
    juce::String query; // the search's; not empty: the title names it instead
    bool offline = false;
    juce::String notice; // the hub's notice; empty: none
    juce::Rectangle<int> noticeArea;
    juce::String emptyGridText; // empty: the grid has cards, or the news show
    juce::Rectangle<int> gridArea; // where the empty grid's message is centred

    /** "Hors ligne · catalogue en cache", translated. */
    static juce::String offlineText();

    /** What an empty grid says: no catalogue at all, nothing for the query, or nothing in
        this view. */
    static juce::String emptyGridMessage (bool hasCatalogue, const juce::String& query);

    /** The notice line in a window of this width: below the header, after the filter tabs
        when they show (tabsRight: their right edge, 0 when hidden). */
    static juce::Rectangle<int> noticeAreaFor (int width, int tabsRight);

    /** The notice's font; it takes at most two lines of it. */
    static juce::Font noticeFont();

    /** Draws the texts in the title row's places and the notice on its line. */
    void paint (juce::Graphics&, const TitleRow& row) const;
};
