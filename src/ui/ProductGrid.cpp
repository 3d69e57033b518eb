#include "ui/ProductGrid.h"

#include "ui/SearchText.h"

ProductGrid::ProductGrid (Controller& controllerToUse)
    : controller (controllerToUse)
{
    viewport.setComponentID ("gridViewport");
    viewport.setScrollBarsShown (true, false);
    viewport.setWantsKeyboardFocus (false);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);
}

ProductGrid::~ProductGrid() = default;

//==============================================================================
void ProductGrid::show (Filter filterToShow, int sectionToShow)
{
    filter = filterToShow;
    section = sectionToShow;
    key = "?";
    markStale();
    viewport.setViewPosition (0, 0);
}

bool ProductGrid::inSection (const Product& p) const
{
    // The updates span both sections.
    return filter == Filter::updates || (p.category == "reaktor") == (section == 1);
}

bool ProductGrid::matches (const Product& p) const
{
    // A search looks through the whole catalogue: a product is found whatever its section.
    return (query.isNotEmpty() || inSection (p)) && matchesFilter (p);
}

bool ProductGrid::matchesFilter (const Product& p) const
{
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

bool ProductGrid::refresh()
{
    // "Tous" shows every product whatever its state; the other filters follow the registry.
    const auto catalogueChanges = controller.catalogueChangeCount();
    const auto installedChanges = filter == Filter::all ? 0 : controller.installedChangeCount();

    if (catalogueChanges == seenCatalogueChanges && installedChanges == seenInstalledChanges)
        return false;

    seenCatalogueChanges = catalogueChanges;
    seenInstalledChanges = installedChanges;

    // The copy is made once per catalogue change, not per keystroke nor per tab; its search
    // texts wait for the first query.
    if (catalogueChanges != copiedCatalogueChanges)
    {
        copiedCatalogueChanges = catalogueChanges;
        catalogue = controller.getProducts();
        searchTexts.clearQuick();
    }

    rebuild();
    return true;
}

namespace
{
/** The card's Install hands its product's list to the installer: the same count with another
    path or destination is another install. */
bool sameItems (const juce::Array<Installer::Item>& a, const juce::Array<Installer::Item>& b)
{
    if (a.size() != b.size())
        return false;

    for (int i = 0; i < a.size(); ++i)
        if (a.getReference (i).path != b.getReference (i).path || a.getReference (i).to != b.getReference (i).to)
            return false;

    return true;
}
} // namespace

bool ProductGrid::cardsShowCurrentData (const juce::Array<int>& shown) const
{
    if (static_cast<int> (cards.size()) != shown.size())
        return false;

    for (int i = 0; i < shown.size(); ++i)
    {
        const auto& now = catalogue.getReference (shown[i]);
        const auto& was = cards[static_cast<size_t> (i)]->getProduct();

        if (now.id != was.id || now.version != was.version || now.name != was.name || now.tagline != was.tagline
            || now.description != was.description || now.priceCents != was.priceCents || now.currency != was.currency
            || now.onMac != was.onMac || now.forSale != was.forSale || ! sameItems (now.items, was.items))
            return false;
    }

    return true;
}

void ProductGrid::rebuild()
{
    // A stream, not a juce::String: a String grows by exactly what is appended, which makes
    // a key of many thousand ids quadratic to build. The key names what the section shows;
    // the cards are made for the filter across every section, so that a search, which looks
    // through the whole catalogue, only shows and hides them.
    juce::MemoryOutputStream keyText;
    keyText << (int) filter << section << ":";

    juce::Array<int> shown;

    for (int i = 0; i < catalogue.size(); ++i)
    {
        if (const auto& p = catalogue.getReference (i); matchesFilter (p))
        {
            if (inSection (p))
                keyText << p.id << "|";
            shown.add (i);
        }
    }

    const auto newKey = keyText.toUTF8();

    cardIndex.assign (shown.begin(), shown.end());

    // Same content: the cards stay, so a button under the mouse keeps its state. The key
    // names products, not their data, so a new version under the same id is looked for too:
    // without it the update would never be offered.
    if (newKey == key && cardsShowCurrentData (shown))
    {
        applyQuery();
        return;
    }

    // Cards that take the place of others under the pointer (an installed product leaving
    // "Disponibles", the next one moving up) ignore the rest of a double-click. A grid just
    // chosen was clicked elsewhere, on its tab or entry.
    const auto replacing = key != "?" && ! cards.empty();
    key = newKey;

    while (! cards.empty())
        cards.pop_back();

    content.removeAllChildren();

    for (const auto i : shown)
    {
        auto card = std::make_unique<ProductCard> (controller, catalogue[i]);
        card->setArtworkCache (&artworkCache);
        card->onOpen = [this] (const Product& product) {
            if (onCardOpened != nullptr)
                onCardOpened (product);
        };
        if (replacing)
            card->settleButtons();
        content.addChildComponent (*card); // the query decides which show
        cards.push_back (std::move (card));
    }

    applyQuery();
}

bool ProductGrid::setQuery (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed == typedQuery)
        return false;

    typedQuery = trimmed;
    auto folded = SearchText::fold (trimmed);

    if (folded != query)
    {
        query = std::move (folded);
        applyQuery();
        viewport.setViewPosition (0, 0);
    }

    return true;
}

void ProductGrid::applyQuery()
{
    // Each card that moves while on screen asks the window system whether the window is
    // minimised, a round trip: with thousands of cards the holder is hidden meanwhile, unless
    // it holds the keyboard focus, which hiding would take away.
    const auto hideWhileMoving = content.isVisible() && ! content.hasKeyboardFocus (true);
    if (hideWhileMoving)
        content.setVisible (false);

    shownCount = 0;

    // Folded once per catalogue: thousands of products are not folded before the first frame
    // for a search nobody has typed yet.
    if (query.isNotEmpty() && searchTexts.size() != catalogue.size())
    {
        searchTexts.clearQuick();
        searchTexts.ensureStorageAllocated (catalogue.size());

        for (const auto& p : catalogue)
            searchTexts.add (SearchText::ofProduct (p));
    }

    // Only the cards whose visibility changes are touched; a card shown again may have
    // missed updates while it was hidden.
    for (size_t i = 0; i < cards.size(); ++i)
    {
        auto& card = *cards[i];
        const auto show = query.isEmpty() ? inSection (catalogue.getReference (cardIndex[i])) : SearchText::matches (searchTexts[cardIndex[i]], query);

        if (show != card.isVisible())
        {
            card.setVisible (show);
            if (show)
                card.update();
        }

        shownCount += show ? 1 : 0;
    }

    layoutCards();

    if (hideWhileMoving)
        content.setVisible (true);
}

void ProductGrid::updateCards()
{
    for (auto& card : cards)
        if (card->isVisible())
            card->update();
}

//==============================================================================
bool ProductGrid::focusCard (const juce::String& productId)
{
    for (auto& card : cards)
        if (card->getProduct().id == productId && card->isVisible() && isShowing())
        {
            card->grabKeyboardFocus();
            return true;
        }

    return false;
}

bool ProductGrid::focusFirstCard()
{
    for (auto& card : cards)
        if (card->isVisible() && isShowing())
        {
            card->grabKeyboardFocus();
            return true;
        }

    return false;
}

void ProductGrid::scrollToShow (juce::Component* focused)
{
    if (focused == nullptr || ! content.isParentOf (focused))
        return;

    auto* card = focused;
    while (card->getParentComponent() != &content)
        card = card->getParentComponent();

    const auto top = card->getY() - 16;
    const auto bottom = card->getBottom() + 16;
    const auto shownTop = viewport.getViewPositionY();

    if (top < shownTop)
        viewport.setViewPosition (0, top);
    else if (bottom > shownTop + viewport.getViewHeight())
        viewport.setViewPosition (0, bottom - viewport.getViewHeight());
}

//==============================================================================
void ProductGrid::resized()
{
    viewport.setBounds (getLocalBounds());
    layoutCards();
}

void ProductGrid::layoutCards()
{
    const auto avail = viewport.getWidth() - viewport.getScrollBarThickness();
    auto columns = (avail - 20) / columnPitch;
    if (columns < 2)
        columns = 1;

    const auto n = shownCount;
    int i = 0;

    for (auto& card : cards)
    {
        if (! card->isVisible())
            continue;

        card->setBounds ((i % columns) * columnPitch + 24, (i / columns) * rowPitch + 16, cardWidth, cardHeight);
        ++i;
    }

    const auto contentHeight = n > 0 ? ((n - 1) / columns) * rowPitch + 322 : 32;
    content.setSize (avail, juce::jmax (viewport.getHeight(), contentHeight));
}

juce::StringArray ProductGrid::shownProductIds() const
{
    juce::StringArray ids;
    for (const auto& card : cards)
        if (card->isVisible())
            ids.add (card->getProduct().id);
    return ids;
}
