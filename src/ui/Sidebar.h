#pragma once

#include "hub/Controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

//==============================================================================
/**
    The signed-in screen's left column: the maker's logo and the entries that choose what
    the window shows (Plugins, Updates, News, Reaktor ensembles) or lead elsewhere (Shop,
    Support, Sign out). The entry of the screen shown is lit; the news entry carries a badge
    while there are news the user has not seen, the updates entry one with the number of
    products that have an update.

    The sidebar reaches from the window's top, under the header strip; clicks beside its
    entries go through to its owner, which drags the window from there.
*/
class Sidebar : public juce::Component
{
public:
    /** The entries, top to bottom. */
    enum class Entry
    {
        plugins,
        updates,
        news,
        reaktor,
        shop,
        support,
        signOut
    };

    explicit Sidebar (Controller& controllerToUse);
    ~Sidebar() override;

    /** Called with the entry the user chose. */
    std::function<void (Entry)> onEntryChosen;

    //==============================================================================
    /** Lights the entry of the screen shown (plugins, updates, news or reaktor), and only it. */
    void select (Entry shown);

    /** Shows the news badge while there are unseen news and the news are not shown;
        repaints only when that changed. */
    void update();

    /** Shows the number of products with an update in a badge on the updates entry, none
        at 0; repaints only when it changed. */
    void showUpdateCount (int count);

    /** Gives the keyboard focus to the lit entry, when it is on screen. */
    void focusSelected();

    //==============================================================================
    void resized() override;
    void paint (juce::Graphics&) override;

private:
    Controller& controller;

    juce::TextButton pluginsButton, updatesButton, newsButton, reaktorButton, shopButton, supportButton, signOutButton;
    Entry selected = Entry::plugins;
    std::unique_ptr<juce::Drawable> logo;

    juce::TextButton& buttonFor (Entry) noexcept;
    static void setBadge (juce::TextButton&, const juce::String& badge); // empty: none

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sidebar)
};
