#pragma once

#include "hub/Controller.h"
#include "ui/DetailPanel.h"
#include "ui/ExternalOpener.h"
#include "ui/Look.h"
#include "ui/NewsView.h"
#include "ui/ProductCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

//==============================================================================
/**
    The content of the application's single window and the root of the interface.

    Signed out it shows the account form; signed in, the sidebar, the filter tabs, the grid
    of product cards or the news list, the detail panel and the install-folder buttons.
    It owns the one Controller, constructed before every control and destroyed after them,
    and re-reads the controller's state on each of its change broadcasts.
*/
class MainComponent : public juce::Component,
                      public juce::ChangeListener,
                      private juce::FocusChangeListener
{
public:
    /** Which products the grid shows. */
    enum class Filter
    {
        all = 0,
        installed = 1,
        available = 2,
        updates = 3
    };

    /** Builds the interface around a controller with this system's install folders. */
    MainComponent();

    /** Builds the interface around a controller with the given installer. */
    explicit MainComponent (Installer installerToUse);

    ~MainComponent() override;

    //==============================================================================
    /** Selects a filter and makes the next rebuild recreate the grid. */
    void setFilter (Filter f);

    /** Brings visibility, grid, folder buttons and cards up to date from the controller,
        and repaints what changed. */
    void rebuild();

    /** Switches the account form between create-account (true) and sign-in mode. */
    void setCreating (bool create);

    /** Gives the keyboard focus to where a user starts: the e-mail field when signed out,
        the selected section when signed in. Once the window is on screen. */
    void focusStart();

    /** Whether the product belongs in the grid under the current section and filter. */
    bool matches (const Product& p) const;

    /** What a press at a point of the header does: quit from the close box, move the
        window from anywhere else in the strip. */
    enum class HeaderHit
    {
        none,
        close,
        drag
    };

    static HeaderHit headerHitAt (juce::Point<int> position, int width) noexcept;

    //==============================================================================
    Controller& getController() noexcept { return controller; }
    Filter getFilter() const noexcept { return filter; }
    int getSection() const noexcept { return section; }
    bool isShowingNews() const noexcept { return showingNews; }
    bool isCreating() const noexcept { return creating; }
    const juce::String& getGridKey() const noexcept { return gridKey; }
    int getCardCount() const noexcept { return (int) cards.size(); }
    ProductCard* getCard (int index) const noexcept;
    const juce::OwnedArray<juce::TextButton>& getFolderButtons() const noexcept { return folderButtons; }
    DetailPanel& getDetailPanel() noexcept { return detail; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Viewport& getNewsViewport() noexcept { return newsViewport; }
    juce::TooltipWindow* getTooltipWindow() const noexcept { return folderTips.window.get(); }
    juce::MouseListener& getFolderTips() noexcept { return folderTips; }
    NewsView& getNewsView() noexcept { return newsView; }

    /** The notice shown in the header when the last address or folder could not be opened. */
    const juce::String& getOpenFailure() const noexcept { return openFailure; }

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

    //==============================================================================
    Look look;
    Controller controller;

    juce::TextEditor emailField, passwordField, confirmField;
    bool creating = false;
    juce::ToggleButton newsletterToggle;
    juce::TextButton submitButton, switchButton, forgotButton;

    Filter filter = Filter::all;
    int section = 0; // 0: plugins, 1: Reaktor ensembles
    bool showingNews = false;
    NewsView newsView { controller };
    juce::Viewport newsViewport;

    juce::TextButton newsButton, supportButton, pluginsButton, reaktorButton, updatesButton, shopButton;
    juce::TextButton allTab, installedTab, availableTab;
    juce::Component grid;
    juce::Viewport viewport;
    juce::TextButton signOutButton;
    ArtworkCache artworkCache { 48 }; // outlives the cards that draw from it
    std::vector<std::unique_ptr<ProductCard>> cards;
    DetailPanel detail { controller };
    juce::String gridKey;
    juce::OwnedArray<juce::TextButton> folderButtons;
    juce::String folderKey;
    std::unique_ptr<juce::Drawable> logo;
    ExternalOpener opener;
    juce::String openFailure;

    // What the last rebuild saw, so that a broadcast that changed nothing costs next to nothing.
    int seenCatalogueChanges = -1, seenInstalledChanges = -1;
    juce::String paintedChrome;
    bool showingSignedIn = false;

    // Folder tooltips show over the window itself. The tooltip window looks at the pointer
    // eight times a second, so it exists only while the pointer is on a folder button.
    struct FolderTips : public juce::MouseListener
    {
        explicit FolderTips (MainComponent& ownerToUse) : owner (ownerToUse) {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        MainComponent& owner;
        std::unique_ptr<juce::TooltipWindow> window;
    };
    FolderTips folderTips { *this };

    //==============================================================================
    void buildForm();
    void buildSidebar();
    void submit();
    void relabelForm();
    void onAccountCreated();
    void showForm (bool signedIn);
    void layoutForm();
    void paintSignedOut (juce::Graphics&);
    void paintSignedIn (juce::Graphics&);

    juce::String chromeState() const;
    void updateNewsBadge();
    void showSectionFromTop();
    void globalFocusChanged (juce::Component* focused) override;
    bool cardsShowCurrentData (const juce::Array<Product>& catalogue, const juce::Array<int>& shown) const;
    void rebuildGrid (const juce::Array<Product>& catalogue);
    void rebuildFolderButtons();
    void layoutGrid();
    void layoutNews();
    int noticeTop() const noexcept;
    void openExternally (const juce::String& target, bool isFolder);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
