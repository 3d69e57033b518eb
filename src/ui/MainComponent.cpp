#include "ui/MainComponent.h"

#include "core/Settings.h"
#include "ui/FocusRings.h"
#include "ui/SignedInChrome.h"
#include "ui/Theme.h"
#include "ui/TitleRow.h"
#include "ui/WindowDrag.h"

MainComponent::MainComponent (HubEnvironment outside)
    : controller (std::move (outside))
{
    controller.addChangeListener (this);

    // Text anywhere in the process, a text field's or a menu's too, finds its typeface through
    // the default look, so the window's look is that default while the window lives.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    setLookAndFeel (&look);
    setSize (1000, 680);
    // Its paint covers it whole: the window's own background under it is never painted.
    setOpaque (true);

    form.setComponentID ("accountForm");
    sidebar.setComponentID ("sidebar");
    tabs.setComponentID ("filterTabs");
    productGrid.setComponentID ("productGrid");
    newsView.setComponentID ("newsView");
    newsViewport.setComponentID ("newsViewport");
    folderBar.setComponentID ("folderBar");
    detail.setComponentID ("detailPanel");

    // Back to front; the folder row stays behind the panel, which covers its right end.
    for (auto* part : std::initializer_list<juce::Component*> { &form, &sidebar, &tabs, &productGrid, &newsViewport, &folderBar, &searchField, &updateAllButton, &detail, &newsReader })
        addChildComponent (part);

    // Tab follows reading order: the sidebar, the title row, the tabs, the grid or the news,
    // the folder row, then the panel over them. The form comes alone, top to bottom.
    sidebar.setExplicitFocusOrder (1);
    searchField.setExplicitFocusOrder (2);
    updateAllButton.setExplicitFocusOrder (3);
    tabs.setExplicitFocusOrder (4);
    productGrid.setExplicitFocusOrder (20);
    newsViewport.setExplicitFocusOrder (20);
    folderBar.setExplicitFocusOrder (30);
    detail.setExplicitFocusOrder (40);
    newsReader.setExplicitFocusOrder (40);

    // The news scroll like the grid, inside their own area above the folder row.
    newsViewport.setScrollBarsShown (true, false);
    newsViewport.setWantsKeyboardFocus (false);
    newsViewport.setViewedComponent (&newsView, false);

    form.onModeChanged = [this] { rebuild(); };
    sidebar.onEntryChosen = [this] (Sidebar::Entry entry) { chooseEntry (entry); };
    tabs.onFilterChosen = [this] (Filter f) { setFilter (f); };
    productGrid.onCardOpened = [this] (const Product& product) { detail.show (product); };
    folderBar.onFolderChosen = [this] (const juce::String& path) { openExternally (path, true); };
    newsView.onOpenLink = [this] (const juce::String& url) { openExternally (url, false); };
    newsView.onOpenItem = [this] (const NewsItem& item) {
        detail.setVisible (false); // one reading place
        newsReader.show (item, newsView);
    };
    newsReader.onOpenLink = [this] (const juce::String& url) { openExternally (url, false); };
    searchField.onTextChange = [this] { searchChanged(); };
    searchField.onLeave = [this] { leaveSearch(); };
    updateAllButton.onClick = [this] {
        controller.updateAll();
        rebuild();
    };
    controller.showFolder = [this] (const juce::File& folder) { openExternally (folder.getFullPathName(), true); };

    detail.onClose = [this] {
        const auto focusWasInPanel = detail.hasKeyboardFocus (true);
        detail.setVisible (false);

        // From the panel, back to the card it was opened from, for whoever works with the
        // keyboard; closed from elsewhere (Escape in the sidebar), the focus stays there.
        if (focusWasInPanel)
            productGrid.focusCard (detail.getProduct().id);
    };

    // Rings show while the person uses the keyboard; any click or key means the informing
    // notice has been seen.
    input.onNavigationKey = [] { FocusRings::show(); };
    input.onKey = [this] { controller.personActed(); };
    input.onClick = [this] {
        FocusRings::hide();
        controller.personActed();
    };

    setFilter (Filter::all);

    rebuild();

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

MainComponent::~MainComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    controller.removeChangeListener (this);
    setLookAndFeel (nullptr);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::chooseEntry (Sidebar::Entry entry)
{
    switch (entry)
    {
        case Sidebar::Entry::plugins:
            showingNews = false;
            section = 0;
            setFilter (Filter::all);
            break;

        case Sidebar::Entry::reaktor:
            showingNews = false;
            section = 1;
            setFilter (Filter::all);
            break;

        case Sidebar::Entry::updates:
            showingNews = false;
            setFilter (Filter::updates);
            break;

        case Sidebar::Entry::news:
            showingNews = true;
            controller.markNewsSeen();
            setFilter (filter);
            break;

        case Sidebar::Entry::support:
            openExternally ("mailto:" + juce::String (vlm::settings::supportEmail), false);
            break;

        case Sidebar::Entry::shop:
            openExternally (vlm::settings::shopAddress, false);
            break;

        case Sidebar::Entry::signOut:
            controller.signOut();
            rebuild();
            break;
    }
}

void MainComponent::openExternally (const juce::String& target, bool isFolder)
{
    // A new attempt is an action: the last failure goes. A failure only informs, and passes
    // like the hub's other informing notices.
    controller.personActed();
    rebuild();

    opener.open (target, [this, isFolder] (bool opened) {
        if (! opened)
            controller.inform (isFolder ? "Impossible d'ouvrir le dossier."_u : "Impossible d'ouvrir l'adresse."_u);
        rebuild();
    });
}

//==============================================================================
void MainComponent::setFilter (Filter f)
{
    filter = f;

    if (showingNews)
        sidebar.select (Sidebar::Entry::news);
    else if (f == Filter::updates)
        sidebar.select (Sidebar::Entry::updates);
    else
        sidebar.select (section == 1 ? Sidebar::Entry::reaktor : Sidebar::Entry::plugins);

    tabs.select (f);
    productGrid.show (f, section);
    rebuild();
    newsViewport.setViewPosition (0, 0);
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (controller.accountCreated.exchange (false))
    {
        form.showAccountCreated();
        return;
    }

    rebuild();
}

void MainComponent::rebuild()
{
    const bool signedIn = controller.signedIn;

    form.refresh (signedIn);
    sidebar.setVisible (signedIn);

    if (signedIn)
    {
        tabs.setVisible (filter != Filter::updates && ! showingNews);
        productGrid.setVisible (! showingNews);
        newsViewport.setVisible (showingNews);
        newsView.setVisible (true);
        folderBar.setVisible (true);

        if (productGrid.refresh())
        {
            layoutNews();
            newsView.repaint();
        }

        sidebar.update();
        refreshTitleRow();
        // The row follows the grid: a section's own folders, or those of the products listed.
        const auto updates = filter == Filter::updates && ! showingNews;
        folderBar.refresh (updates ? Installs::FolderRow::products : section == 1 && ! showingNews ? Installs::FolderRow::ensembles
                                                                                                   : Installs::FolderRow::plugins,
                           updates ? productGrid.shownProductIds() : juce::StringArray());
        productGrid.updateCards();

        if (detail.isVisible())
            detail.update();

        // An item read whole belongs to the news: it goes with them.
        if (! showingNews)
            newsReader.close();
    }
    else
    {
        for (auto* c : std::initializer_list<juce::Component*> { &tabs, &productGrid, &newsViewport, &folderBar, &searchField, &updateAllButton })
            c->setVisible (false);

        folderBar.clear();
        productGrid.markStale();

        // A product's panel, or a news item, has no business over the sign-in form.
        detail.setVisible (false);
        newsReader.setVisible (false);
    }

    // Signing in or out moves the keyboard to where the new screen starts.
    const auto screenChanged = signedIn != showingSignedIn;
    if (screenChanged)
    {
        showingSignedIn = signedIn;
        focusStart();
    }

    repaintChromeIfChanged();

    // A new screen (the catalogue of a stored session, at start) is drawn now rather than at
    // the window's next repaint tick.
    if (auto* peer = getPeer(); peer != nullptr && screenChanged)
        peer->performAnyPendingRepaintsNow();
}

void MainComponent::repaintChromeIfChanged()
{
    // The window's own drawing (header, titles, notices) is redrawn only when what it shows
    // changed; the parts see to themselves.
    if (auto state = chromeState(); state != paintedChrome)
    {
        paintedChrome = std::move (state);
        repaint();
    }
}

juce::String MainComponent::chromeState() const
{
    juce::String state;
    state << (controller.signedIn ? "in" : "out");

    if (controller.signedIn)
    {
        state << '|' << (showingNews ? 1 : 0) << (int) filter << section << (controller.offline ? 1 : 0)
              << (productGrid.hasCards() ? 1 : 0) << (productGrid.hasCatalogue() ? 0 : 1) << '|' << controller.notice()
              << '|' << productGrid.getQuery();
    }

    return state;
}

bool MainComponent::showingCatalogue() const noexcept
{
    return controller.signedIn && ! showingNews;
}

void MainComponent::refreshTitleRow()
{
    if (const auto catalogueChanges = controller.catalogueChangeCount(), installedChanges = controller.installedChangeCount();
        catalogueChanges != countedCatalogueChanges || installedChanges != countedInstalledChanges)
    {
        countedCatalogueChanges = catalogueChanges;
        countedInstalledChanges = installedChanges;
        updateCount = controller.productsWithUpdates().size();
    }

    sidebar.showUpdateCount (updateCount);

    const auto offersUpdateAll = updateAllButton.update (updateCount, controller.updateAllProgress());
    updateAllButton.setVisible (showingCatalogue() && filter == Filter::updates && offersUpdateAll);
    searchField.setVisible (showingCatalogue());
    layoutTitleRow();
}

void MainComponent::searchChanged()
{
    // A keystroke touches the grid and the window's own drawing only: the cards it shows
    // again bring themselves up to date.
    if (productGrid.setQuery (searchField.getText()))
        repaintChromeIfChanged();
}

void MainComponent::leaveSearch()
{
    // Escape in the empty field: to the grid (the open panel's card first), the panel closing
    // as Escape closes it from anywhere else.
    const auto panelProduct = detail.isVisible() ? detail.getProduct().id : juce::String();
    detail.setVisible (false);

    if (! productGrid.focusCard (panelProduct) && ! productGrid.focusFirstCard())
        sidebar.focusSelected();
}

void MainComponent::focusStart()
{
    if (! isShowing())
        return;

    if (! controller.signedIn)
        form.focusStart();
    else
        sidebar.focusSelected();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // The search shortcuts reach here from wherever the focus is: Ctrl+F through every field,
    // "/" only from outside a text field, where it is typed text.
    const auto editingText = dynamic_cast<juce::TextEditor*> (getCurrentlyFocusedComponent()) != nullptr;

    if (searchField.isVisible() && SearchField::isShortcut (key, editingText))
    {
        searchField.focusAndSelectAll();
        return true;
    }

    // Escape closes an open panel or news item wherever the focus is (a text field being
    // edited keeps its Escape); then it empties the search, when nothing nearer used it.
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        if (detail.isVisible() && ! editingText && detail.onClose != nullptr)
            detail.onClose();
        else if (newsReader.isVisible() && ! editingText)
            newsReader.close();
        else if (searchField.isVisible() && ! searchField.isEmpty())
            searchField.empty();
        else
            return false;

        return true;
    }

    // Return presses a focused button (JUCE's own doing); Space does too.
    if (key == juce::KeyPress::spaceKey)
    {
        if (auto* button = dynamic_cast<juce::Button*> (getCurrentlyFocusedComponent()); button != nullptr && isParentOf (button))
        {
            button->triggerClick();
            return true;
        }
    }

    return false;
}

void MainComponent::globalFocusChanged (juce::Component* focused)
{
    // The window itself takes the keyboard when the desktop activates it; typing then goes
    // where a user starts instead of nowhere.
    if (focused != nullptr && focused == getTopLevelComponent() && focused != this)
    {
        focusStart();
        return;
    }

    // What Tab reaches in the grid is scrolled into view.
    productGrid.scrollToShow (focused);
}

//==============================================================================
void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    form.setBounds (getLocalBounds());
    sidebar.setBounds (0, 0, sidebarWidth, h);
    tabs.setBounds (224, 52, 280, 30);
    detail.setBounds (w - 440, headerHeight, 440, h - headerHeight);
    newsReader.setBounds (detail.getBounds());
    newsViewport.setBounds (sidebarWidth, newsTop, w - sidebarWidth, h - 30 - newsTop);
    layoutNews();
    productGrid.setBounds (sidebarWidth, 96, w - sidebarWidth, h - 126);
    folderBar.setBounds (224, h - 30, w - 224, 30);
    layoutTitleRow();
}

void MainComponent::layoutTitleRow()
{
    // Every part in its own place, whatever else shows: none covers or pushes another.
    const TitleRow row (getWidth());
    searchField.setBounds (row.search);
    updateAllButton.setBounds (row.updateAll.withWidth (juce::jmin (row.updateAll.getWidth(), updateAllButton.idealWidth())));
}

void MainComponent::layoutNews()
{
    const auto content = NewsView::contentHeight (controller.getNews().size());
    newsView.setSize (newsViewport.getMaximumVisibleWidth(), juce::jmax (newsViewport.getMaximumVisibleHeight(), content));
}

//==============================================================================
MainComponent::HeaderHit MainComponent::headerHitAt (juce::Point<int> p, int width) noexcept
{
    if (p.y < 0 || p.y >= headerHeight)
        return HeaderHit::none;

    if (p.x >= width - headerHeight && p.x < width)
        return HeaderHit::close;

    return HeaderHit::drag;
}

void MainComponent::mouseDown (const juce::MouseEvent& e)
{
    if (e.originalComponent != this)
        return;

    switch (headerHitAt (e.getPosition(), getWidth()))
    {
        case HeaderHit::close:
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
            break;

        case HeaderHit::drag:
            // The drag loop waits for the left button's release, so only that button starts it.
            if (e.mods.isLeftButtonDown())
                windowDragRun();
            break;

        case HeaderHit::none:
            break;
    }
}

void MainComponent::mouseDrag (const juce::MouseEvent&)
{
    // The native drag loop moves the window; nothing to do here.
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    g.fillAll (Theme::bg);
    g.setColour (Theme::header);
    g.fillRect (0, 0, w, headerHeight);

    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));
    g.drawText ("×"_u, w - headerHeight, 0, headerHeight, headerHeight, juce::Justification::centred, false);

    // Signed out, the form draws the rest.
    if (controller.signedIn)
        paintSignedIn (g);
}

void MainComponent::paintSignedIn (juce::Graphics& g)
{
    // A search looks through every section: the title names the query instead.
    SignedInChrome chrome;
    chrome.title = TitleRow::titleFor (showingNews, filter == Filter::updates, section);
    chrome.query = showingNews ? juce::String() : productGrid.getQuery();
    chrome.offline = controller.offline;
    chrome.notice = controller.notice();
    chrome.noticeArea = SignedInChrome::noticeAreaFor (getWidth(), tabs.isVisible() ? tabs.getRight() : 0);

    if (! productGrid.hasCards() && ! showingNews)
        chrome.emptyGridText = SignedInChrome::emptyGridMessage (productGrid.hasCatalogue(), productGrid.getQuery());

    chrome.gridArea = { sidebarWidth, 96, getWidth() - sidebarWidth, getHeight() - 96 };
    chrome.paint (g, TitleRow (getWidth()));
}
