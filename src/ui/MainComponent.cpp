#include "ui/MainComponent.h"

#include "core/Settings.h"
#include "ui/Theme.h"

#include <BinaryData.h>

namespace
{
constexpr int cardWidth = 300;
constexpr int cardHeight = 278;
constexpr int columnPitch = 312;
constexpr int rowPitch = 290;

/** A navigation link of the given label size; with an icon, a left-aligned sidebar entry,
    without one a tab underlined while selected. */
void tag (juce::Button& b, const char* icon, int size)
{
    auto& props = b.getProperties();
    props.set ("flat", true);
    props.set ("size", size);

    if (icon != nullptr)
    {
        props.set ("left", true);
        props.set ("icon", icon);
    }
    else
    {
        props.set ("underline", true);
    }
}
} // namespace

MainComponent::MainComponent()
    : MainComponent (Installer (Installer::Paths::defaults()))
{
}

MainComponent::MainComponent (Installer installerToUse)
    : controller (std::move (installerToUse))
{
    setLookAndFeel (&look);
    logo = juce::Drawable::createFromImageData (BinaryData::vlmlogo_svg, (size_t) BinaryData::vlmlogo_svgSize);
    setSize (1000, 680);

    buildForm();

    signOutButton.onClick = [this] {
        controller.signOut();
        rebuild();
    };

    newsView.setComponentID ("newsView");
    newsViewport.setComponentID ("newsViewport");
    addChildComponent (viewport);
    addChildComponent (newsViewport);
    addChildComponent (detail);

    detail.onClose = [this] {
        detail.setVisible (false);

        // Back to the card the panel was opened from, for whoever works with the keyboard.
        for (auto& card : cards)
            if (card->getProduct().id == detail.getProduct().id && isShowing())
                card->grabKeyboardFocus();
    };

    // The news scroll like the grid, inside their own area above the folder row.
    for (auto* v : { &viewport, &newsViewport })
    {
        v->setScrollBarsShown (true, false);
        v->setWantsKeyboardFocus (false);
    }
    viewport.setViewedComponent (&grid, false);
    newsViewport.setViewedComponent (&newsView, false);

    // Tab follows reading order: the sidebar, the tabs, the grid or the news, the folder
    // row, then the panel over them.
    viewport.setExplicitFocusOrder (20);
    newsViewport.setExplicitFocusOrder (20);
    detail.setExplicitFocusOrder (40);

    buildSidebar();
    setFilter (Filter::all);

    controller.addChangeListener (this);
    controller.restoreSession();
    rebuild();

    juce::Desktop::getInstance().addFocusChangeListener (this);
}

MainComponent::~MainComponent()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    controller.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void MainComponent::buildSidebar()
{
    const struct
    {
        juce::TextButton& button;
        const char* id;
        const char* icon;
        int size;
        juce::String label;
    } entries[] = {
        { pluginsButton, "pluginsButton", "plugins", 13, "Plugins"_u },
        { updatesButton, "updatesButton", "updates", 12, "Mises à jour"_u },
        { newsButton, "newsButton", "news", 12, "Nouveautés"_u },
        { reaktorButton, "reaktorButton", "reaktor", 12, "Ensembles Reaktor"_u },
        { shopButton, "shopButton", "shop", 12, "Boutique"_u },
        { supportButton, "supportButton", "support", 12, "Support"_u },
        { signOutButton, "signOutButton", "signout", 12, "Se déconnecter"_u },
        { allTab, "allTab", nullptr, 13, "Tous"_u },
        { installedTab, "installedTab", nullptr, 13, "Installés"_u },
        { availableTab, "availableTab", nullptr, 13, "Disponibles"_u },
    };

    // Reading order for Tab: the sidebar from top to bottom, then the tabs.
    int order = 1;
    for (auto* b : { &pluginsButton, &updatesButton, &newsButton, &reaktorButton, &shopButton, &supportButton, &signOutButton, &allTab, &installedTab, &availableTab })
        b->setExplicitFocusOrder (order++);

    for (const auto& e : entries)
    {
        e.button.setButtonText (e.label);
        e.button.setComponentID (e.id);
        e.button.setMouseClickGrabsKeyboardFocus (false);
        tag (e.button, e.icon, e.size);
        addChildComponent (e.button);
    }

    pluginsButton.onClick = [this] {
        showingNews = false;
        section = 0;
        setFilter (Filter::all);
    };

    reaktorButton.onClick = [this] {
        showingNews = false;
        section = 1;
        setFilter (Filter::all);
    };

    updatesButton.onClick = [this] {
        showingNews = false;
        setFilter (Filter::updates);
    };

    newsButton.onClick = [this] {
        showingNews = true;
        controller.markNewsSeen();
        setFilter (filter);
    };

    supportButton.onClick = [this] { openExternally ("mailto:" + juce::String (vlm::settings::supportEmail), false); };

    shopButton.onClick = [this] { openExternally (vlm::settings::shopAddress, false); };

    newsView.onOpenLink = [this] (const juce::String& url) { openExternally (url, false); };
    controller.showFolder = [this] (const juce::File& folder) { openExternally (folder.getFullPathName(), true); };

    allTab.onClick = [this] { setFilter (Filter::all); };
    installedTab.onClick = [this] { setFilter (Filter::installed); };
    availableTab.onClick = [this] { setFilter (Filter::available); };
}

void MainComponent::openExternally (const juce::String& target, bool isFolder)
{
    openFailure = {};
    repaint();

    opener.open (target, [this, isFolder] (bool opened) {
        openFailure = opened ? juce::String() : isFolder ? "Impossible d'ouvrir le dossier."_u
                                                         : "Impossible d'ouvrir l'adresse."_u;
        repaint();
    });
}

//==============================================================================
void MainComponent::setFilter (Filter f)
{
    filter = f;

    const auto browsing = f != Filter::updates && ! showingNews;
    pluginsButton.setToggleState (browsing && section == 0, juce::dontSendNotification);
    reaktorButton.setToggleState (browsing && section == 1, juce::dontSendNotification);
    updatesButton.setToggleState (f == Filter::updates && ! showingNews, juce::dontSendNotification);
    newsButton.setToggleState (showingNews, juce::dontSendNotification);
    allTab.setToggleState (f == Filter::all, juce::dontSendNotification);
    installedTab.setToggleState (f == Filter::installed, juce::dontSendNotification);
    availableTab.setToggleState (f == Filter::available, juce::dontSendNotification);

    gridKey = "?";
    seenCatalogueChanges = -1;
    rebuild();
    showSectionFromTop();
}

bool MainComponent::matches (const Product& p) const
{
    if (filter != Filter::updates && (p.category == "reaktor") != (section == 1))
        return false;

    // "Tous" needs no install state, which costs a registry read per product and tick.
    if (filter == Filter::all)
        return true;

    const auto state = controller.installState (p);
    const auto present = state == InstallState::installed || state == InstallState::updateAvailable;

    switch (filter)
    {
        case Filter::installed:
            return present;
        case Filter::available:
            return ! present;
        case Filter::updates:
            return state == InstallState::updateAvailable;
        case Filter::all:
            break;
    }

    return true;
}

ProductCard* MainComponent::getCard (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) cards.size()) ? cards[(size_t) index].get() : nullptr;
}

//==============================================================================
void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (controller.accountCreated.exchange (false))
    {
        onAccountCreated();
        return;
    }

    rebuild();
}

void MainComponent::rebuild()
{
    const bool signedIn = controller.signedIn;

    showForm (signedIn);

    for (auto* b : { &pluginsButton, &updatesButton, &newsButton, &reaktorButton, &shopButton, &supportButton, &signOutButton })
        b->setVisible (signedIn);

    if (signedIn)
    {
        const auto tabs = filter != Filter::updates && ! showingNews;
        for (auto* tab : { &allTab, &installedTab, &availableTab })
            tab->setVisible (tabs);

        viewport.setVisible (! showingNews);
        newsViewport.setVisible (showingNews);
        newsView.setVisible (true);

        // "Tous" shows every product whatever its state; the other filters follow the registry.
        const auto catalogueChanges = controller.catalogueChangeCount();
        const auto installedChanges = filter == Filter::all ? 0 : controller.installedChangeCount();

        if (catalogueChanges != seenCatalogueChanges || installedChanges != seenInstalledChanges)
        {
            seenCatalogueChanges = catalogueChanges;
            seenInstalledChanges = installedChanges;
            rebuildGrid (controller.getProducts());
            layoutNews();
            newsView.repaint();
        }

        updateNewsBadge();

        rebuildFolderButtons();

        for (auto& card : cards)
            card->update();

        if (detail.isVisible())
            detail.update();
    }
    else
    {
        for (auto* c : std::initializer_list<juce::Component*> { &allTab, &installedTab, &availableTab, &viewport, &newsViewport })
            c->setVisible (false);

        if (! folderButtons.isEmpty())
            folderButtons.clear();
        folderKey = {};
        seenCatalogueChanges = -1;

        // A product's panel has no business over the sign-in form.
        detail.setVisible (false);
    }

    // Signing in or out moves the keyboard to where the new screen starts.
    if (signedIn != showingSignedIn)
    {
        showingSignedIn = signedIn;
        focusStart();
    }

    // The window's own drawing (header, sidebar, titles, notices) is redrawn only when what it
    // shows changed; the cards and the panel see to themselves.
    if (auto state = chromeState(); state != paintedChrome)
    {
        paintedChrome = std::move (state);
        repaint();
    }
}

juce::String MainComponent::chromeState() const
{
    juce::String state;
    state << (controller.signedIn ? "in " : "out ") << (creating ? 1 : 0) << (controller.activeTasks > 0 ? 1 : 0) << controller.notice();

    if (controller.signedIn)
    {
        state << '|' << (showingNews ? 1 : 0) << (int) filter << section << (controller.offline ? 1 : 0)
              << (folderButtons.isEmpty() ? 1 : 0) << (cards.empty() ? 1 : 0);

        if (cards.empty())
            state << (controller.getProducts().isEmpty() ? 1 : 0);
    }

    return state;
}

void MainComponent::updateNewsBadge()
{
    // The news entry draws its own badge, right after its label in the label's current font.
    const juce::var badge = ! showingNews && controller.hasUnseenNews() ? juce::var ("Nouveau"_u) : juce::var();
    auto& props = newsButton.getProperties();

    if (props["badge"] != badge)
    {
        if (badge.isVoid())
            props.remove ("badge");
        else
            props.set ("badge", badge);
        newsButton.repaint();
    }
}

void MainComponent::showSectionFromTop()
{
    viewport.setViewPosition (0, 0);
    newsViewport.setViewPosition (0, 0);
}

void MainComponent::focusStart()
{
    if (! isShowing())
        return;

    if (! controller.signedIn)
        emailField.grabKeyboardFocus();
    else if (auto* selected = showingNews ? &newsButton : filter == Filter::updates ? &updatesButton
                                                      : section == 1                ? &reaktorButton
                                                                                    : &pluginsButton;
             selected->isShowing())
        selected->grabKeyboardFocus();
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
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
    if (focused == nullptr || ! grid.isParentOf (focused))
        return;

    auto* card = focused;
    while (card->getParentComponent() != &grid)
        card = card->getParentComponent();

    const auto top = card->getY() - 16;
    const auto bottom = card->getBottom() + 16;
    const auto shownTop = viewport.getViewPositionY();

    if (top < shownTop)
        viewport.setViewPosition (0, top);
    else if (bottom > shownTop + viewport.getViewHeight())
        viewport.setViewPosition (0, bottom - viewport.getViewHeight());
}

bool MainComponent::cardsShowCurrentData (const juce::Array<Product>& catalogue, const juce::Array<int>& shown) const
{
    if (static_cast<int> (cards.size()) != shown.size())
        return false;

    for (int i = 0; i < shown.size(); ++i)
    {
        const auto& now = catalogue.getReference (shown[i]);
        const auto& was = cards[static_cast<size_t> (i)]->getProduct();

        if (now.version != was.version || now.name != was.name || now.tagline != was.tagline
            || now.description != was.description || now.priceCents != was.priceCents || now.currency != was.currency
            || now.onMac != was.onMac || now.forSale != was.forSale || now.items.size() != was.items.size())
            return false;
    }

    return true;
}

void MainComponent::rebuildGrid (const juce::Array<Product>& catalogue)
{
    juce::String key;
    key << (int) filter << section << ":";

    juce::Array<int> shown;

    for (int i = 0; i < catalogue.size(); ++i)
    {
        if (matches (catalogue.getReference (i)))
        {
            key << catalogue.getReference (i).id << "|";
            shown.add (i);
        }
    }

    // Same content: the cards stay, so a button under the mouse keeps its state. The key
    // names products, not their data, so a new version under the same id is looked for too:
    // without it the update would never be offered.
    if (key == gridKey && cardsShowCurrentData (catalogue, shown))
        return;

    gridKey = key;

    while (! cards.empty())
        cards.pop_back();

    grid.removeAllChildren();

    for (const auto i : shown)
    {
        auto card = std::make_unique<ProductCard> (controller, catalogue[i]);
        card->setArtworkCache (&artworkCache);
        card->onOpen = [this] (const Product& product) { detail.show (product); };
        grid.addAndMakeVisible (*card);
        cards.push_back (std::move (card));
    }

    resized();
}

void MainComponent::rebuildFolderButtons()
{
    const auto present = controller.presentInstallFolders();

    // Buttons recreated at every tick would drop a click whose press spans a tick, so they
    // are only replaced when the set of folders on disk changed.
    const auto key = present.joinIntoString ("\n");

    if (key == folderKey)
        return;

    folderKey = key;
    folderButtons.clear();

    for (const auto& path : present)
    {
        auto* b = folderButtons.add (new juce::TextButton (path));
        b->setTooltip (path);
        b->getProperties().set ("flat", true);
        b->getProperties().set ("size", 10);
        b->setMouseClickGrabsKeyboardFocus (false);
        b->setExplicitFocusOrder (30);
        b->addMouseListener (&folderTips, false);
        b->onClick = [this, path] { openExternally (path, true); };

        // Behind the detail panel, which covers the right end of the row while open.
        addAndMakeVisible (b, getIndexOfChildComponent (&detail));
    }

    resized();
}

//==============================================================================
void MainComponent::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    layoutForm();

    pluginsButton.setBounds (16, 110, 168, 30);
    updatesButton.setBounds (16, 146, 168, 30);
    newsButton.setBounds (16, 182, 168, 30);
    reaktorButton.setBounds (16, 270, 168, 30);
    shopButton.setBounds (16, h - 176, 168, 30);
    supportButton.setBounds (16, h - 104, 168, 30);
    signOutButton.setBounds (16, h - 44, 168, 30);

    allTab.setBounds (224, 52, 60, 30);
    installedTab.setBounds (294, 52, 90, 30);
    availableTab.setBounds (394, 52, 110, 30);

    detail.setBounds (w - 440, headerHeight, 440, h - headerHeight);
    newsViewport.setBounds (sidebarWidth, 56, w - sidebarWidth, h - 86);
    layoutNews();
    viewport.setBounds (sidebarWidth, 96, w - sidebarWidth, h - 126);

    const auto font = Theme::font (10.0f, false);
    auto x = 314;

    for (auto* b : folderButtons)
    {
        const auto tw = (int) font.getStringWidthFloat (b->getButtonText());
        b->setBounds (x, h - 30, tw + 20, 30);
        x += tw + 28;
    }

    layoutGrid();
}

void MainComponent::FolderTips::mouseEnter (const juce::MouseEvent&)
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (&owner, 700);
}

void MainComponent::FolderTips::mouseExit (const juce::MouseEvent&)
{
    window = nullptr;
}

void MainComponent::layoutNews()
{
    const auto content = NewsView::contentHeight (controller.getNews().size());
    newsView.setSize (newsViewport.getMaximumVisibleWidth(), juce::jmax (newsViewport.getMaximumVisibleHeight(), content));
}

void MainComponent::layoutGrid()
{
    const auto avail = viewport.getWidth() - viewport.getScrollBarThickness();
    auto columns = (avail - 20) / columnPitch;
    if (columns < 2)
        columns = 1;

    const auto n = (int) cards.size();

    for (int i = 0; i < n; ++i)
        cards[(size_t) i]->setBounds ((i % columns) * columnPitch + 24, (i / columns) * rowPitch + 16, cardWidth, cardHeight);

    const auto content = n > 0 ? ((n - 1) / columns) * rowPitch + 322 : 32;
    grid.setSize (avail, juce::jmax (viewport.getHeight(), content));
}
