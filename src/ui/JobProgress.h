#pragma once

#include "hub/Job.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    What a running job shows, alike on its card and in the detail panel: the bar, the phase
    with the download's percentage, and the transfer line ("1,1 Go sur 2,6 Go · 23 Mo/s ·
    1 min"), cut to what fits its width. Everything comes from the job's copy in memory.
*/
class JobProgress
{
public:
    /** The track and its fill, at least a sliver even at 0; the bar's height is the area's. */
    static void paintBar (juce::Graphics&, juce::Rectangle<float> area, double progress);

    /** "Téléchargement  42 %" while downloading a package of known size; otherwise, and
        after the download, the phase alone. */
    static juce::String headline (const Job&);

    /** As many of the transfer line's parts as fit this width in this font, whole ones only;
        empty when the download is not running. */
    static juce::String transferLine (const Job::Transfer&, const juce::Font&, float width);
};
