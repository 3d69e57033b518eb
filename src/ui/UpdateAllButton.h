#pragma once

#include "hub/Controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The primary button of the updates view that updates every product with an update at once.
    It names how many there are, "Tout mettre à jour (N)"; while an update of all runs it
    names the progress instead, "Mise à jour k/N…", and cannot be pressed.
*/
class UpdateAllButton : public juce::TextButton
{
public:
    using Progress = Controller::UpdateAllProgress;

    UpdateAllButton();
    ~UpdateAllButton() override;

    /** Takes the number of products with an update and the progress of the last update of
        all; relabels, enables and repaints only what changed. Returns whether the button has
        something to offer or show: an update, or a run in progress. */
    bool update (int count, Progress progress);

    /** The label for that state, in the interface language. */
    static juce::String labelFor (int count, Progress progress);

    /** The width the label needs, with the button's margins. */
    int idealWidth() const;

    /** The width the longest label needs, with counts of three digits: the button's place. */
    static int widestWidth();

private:
    static int widthFor (const juce::String& label);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateAllButton)
};
