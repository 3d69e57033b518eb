#pragma once

#include "ui/CatalogueFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

//==============================================================================
/**
    The tabs above the grid that filter a section by install state: all its products, the
    installed ones, the ones not installed. The tab of the current filter is underlined.
*/
class FilterTabs : public juce::Component
{
public:
    FilterTabs();
    ~FilterTabs() override;

    /** Called with the filter of the tab the user chose. */
    std::function<void (CatalogueFilter)> onFilterChosen;

    /** Lights the tab of this filter; none for the updates, which have no tab. */
    void select (CatalogueFilter shown);

    void resized() override;

private:
    juce::TextButton allTab, installedTab, availableTab;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilterTabs)
};
