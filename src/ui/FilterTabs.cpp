/*
 * Builds three tabs from one table and reports a click as a filter through onFilterChosen. A click
 * doesn't light its tab: the owner answers by calling select(), which keeps the lit tab in line
 * with the filter really shown.
 */
#include "ui/FilterTabs.h"

#include "core/Translations.h"
#include "ui/ButtonTags.h"

FilterTabs::FilterTabs()
{
    // The table lives only during construction, but its references point at the member buttons, so
    // what is set through them stays.
    const struct
    {
        juce::TextButton& tab;
        const char* id;
        CatalogueFilter filter;
        juce::String label;
    } tabs[] = {
        { allTab, "allTab", CatalogueFilter::all, "Tous"_u },
        { installedTab, "installedTab", CatalogueFilter::installed, "Installés"_u },
        { availableTab, "availableTab", CatalogueFilter::available, "Disponibles"_u },
    };

    for (const auto& t : tabs)
    {
        t.tab.setButtonText (t.label);
        t.tab.setComponentID (t.id);
        t.tab.setMouseClickGrabsKeyboardFocus (false);

        auto& props = t.tab.getProperties();
        props.set (ButtonTags::flat, true);
        props.set (ButtonTags::size, 13);
        props.set (ButtonTags::underline, true);

        // The filter is copied into the callback because the table is gone by the time of a click.
        t.tab.onClick = [this, filter = t.filter] {
            if (onFilterChosen != nullptr)
                onFilterChosen (filter);
        };

        addAndMakeVisible (t.tab);
    }
}

FilterTabs::~FilterTabs() = default;

void FilterTabs::select (CatalogueFilter shown)
{
    // No notification, since a click message would run onClick and report the filter as a new
    // choice.
    allTab.setToggleState (shown == CatalogueFilter::all, juce::dontSendNotification);
    installedTab.setToggleState (shown == CatalogueFilter::installed, juce::dontSendNotification);
    availableTab.setToggleState (shown == CatalogueFilter::available, juce::dontSendNotification);
}

void FilterTabs::resized()
{
    // Each tab as wide as its longest label needs, 10 pixels apart.
    allTab.setBounds (0, 0, 60, 30);
    installedTab.setBounds (70, 0, 90, 30);
    availableTab.setBounds (170, 0, 110, 30);
}
