#pragma once

#include "hub/Controller.h"
#include "hub/HubEnvironment.h"
#include "ui/AccountForm.h"
#include "ui/CatalogueFilter.h"
#include "ui/DetailPanel.h"
#include "ui/ExternalOpener.h"
#include "ui/FilterTabs.h"
#include "ui/FolderBar.h"
#include "ui/InputWatch.h"
#include "ui/Look.h"
#include "ui/NewsReader.h"
#include "ui/NewsView.h"
#include "ui/ProductGrid.h"
#include "ui/SearchField.h"
#include "ui/Sidebar.h"
#include "ui/UpdateAllButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The content of the application's single window and the root of the interface.

    Signed out it shows the account form; signed in, the sidebar, the filter tabs, the grid
    of product cards or the news list, the detail panel (or, over the news, one item read
    whole) and the install-folder row, and in
    the title row of the catalogue the search field and, for the updates, the button that
    updates them all. Ctrl+F, or "/" outside a text field, reach the search field. It owns
    the one Controller, constructed before every part and destroyed after them, draws the
    header with its close box and title, and re-reads the controller's state on each of its
    change broadcasts. The parts tell it through their callbacks what the user chose.
*/
class MainComponent : public juce::Component,
                      public juce::ChangeListener,
                      private juce::FocusChangeListener
{
public:
    /** Which products the grid shows. */
    using Filter = CatalogueFilter;

    /** Builds the interface around a controller with this system's install folders. */
    MainComponent() : MainComponent (HubEnvironment::system()) {}

    /** Builds the interface around a controller with the given installer. */
    explicit MainComponent (Installer installerToUse)
        : MainComponent (HubEnvironment::system (std::move (installerToUse)))
    {
    }

    /** Builds the interface around a controller in the given world: its service, credential
        store, installer and clock. */
    explicit MainComponent (HubEnvironment outside);

    ~MainComponent() override;

    //==============================================================================
    /** Selects a filter and makes the next rebuild recreate the grid. */
    void setFilter (Filter f);

    /** Brings visibility, grid, folder buttons and cards up to date from the controller,
        and repaints what changed. */
    void rebuild();

    /** Gives the keyboard focus to where a user starts: the e-mail field when signed out,
        the selected section when signed in. Once the window is on screen. */
    void focusStart();

    /** What a press at a point of the header does: quit from the close box, move the
        window from anywhere else in the strip. */
    enum class HeaderHit
    {
        none,
        close,
        drag
    };

    static HeaderHit headerHitAt (juce::Point<int> position, int width) noexcept;

    /** The state behind the whole interface. */
    Controller& getController() noexcept { return controller; }

    //==============================================================================
    /** Reacts to the controller's broadcast: a created account resets the form, anything
        else rebuilds. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    void resized() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;

private:
    static constexpr int headerHeight = 44; // the strip that carries the close box and drags the window
    static constexpr int sidebarWidth = 200;
    static constexpr int newsTop = 86; // below the notice line

    //==============================================================================
    Look look;
    Controller controller;
    // The stored session is asked for as soon as the controller exists: the credential store
    // takes a few D-Bus round trips, which go on while the parts below and the window system's
    // connection are made. The answer reaches this component on the message thread.
    const bool storedSessionAsked = (controller.restoreSession(), true);

    AccountForm form { controller };

    Filter filter = Filter::all;
    int section = 0; // 0: plugins, 1: Reaktor ensembles
    bool showingNews = false;

    Sidebar sidebar { controller };
    FilterTabs tabs;
    ProductGrid productGrid { controller };
    NewsView newsView { controller };
    juce::Viewport newsViewport;
    FolderBar folderBar { controller };
    SearchField searchField;
    UpdateAllButton updateAllButton;
    DetailPanel detail { controller };
    NewsReader newsReader;
    ExternalOpener opener;

    // What the last rebuild saw, so that a broadcast that changed nothing costs next to nothing.
    juce::String paintedChrome;
    bool showingSignedIn = false;

    // The number of products with an update, counted again only when the catalogue or the
    // registry changed.
    int updateCount = 0;
    int countedCatalogueChanges = -1, countedInstalledChanges = -1;

    InputWatch input { *this };

    //==============================================================================
    void chooseEntry (Sidebar::Entry);
    void paintSignedIn (juce::Graphics&);
    juce::String chromeState() const;
    void repaintChromeIfChanged();
    void globalFocusChanged (juce::Component* focused) override;
    void layoutNews();
    void layoutTitleRow();
    void refreshTitleRow();
    void searchChanged();
    void leaveSearch();
    bool showingCatalogue() const noexcept;
    void openExternally (const juce::String& target, bool isFolder);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
