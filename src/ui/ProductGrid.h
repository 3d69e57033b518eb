#pragma once

#include "hub/Controller.h"
#include "ui/ArtworkCache.h"
#include "ui/CatalogueFilter.h"
#include "ui/ProductCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

//==============================================================================
/**
    The scrolling grid of product cards for one filter of one section of the catalogue, or,
    while a search query is set, for that filter across the whole catalogue.

    The cards are built, for the filter in every section, when what the grid should show
    changes (its key: the filter, the section and the ids of the section's matching products)
    and are otherwise kept, so that a button under the mouse keeps its state through the four
    refreshes a second; the other sections' cards stay hidden.

    A search query changes the cards shown without rebuilding them: those of any section
    that match show, the others are hidden, and the shown ones close up. Each product's folded search text is made once
    per catalogue change, so a keystroke costs a substring test per card and a layout.
*/
class ProductGrid : public juce::Component
{
public:
    using Filter = CatalogueFilter;

    explicit ProductGrid (Controller& controllerToUse);
    ~ProductGrid() override;

    /** Called with a card's product when the user opens the card. */
    std::function<void (const Product&)> onCardOpened;

    //==============================================================================
    /** Shows this filter of a section (0: plugins, 1: Reaktor ensembles) from the top; the
        next refresh builds the cards afresh, even for the same products. */
    void show (Filter filterToShow, int sectionToShow);

    Filter getFilter() const noexcept { return filter; }
    int getSection() const noexcept { return section; }

    /** Whether the product belongs in the grid under its filter and section (any section
        while a query is set); the query itself is applied apart. */
    bool matches (const Product& p) const;

    /** Rebuilds the cards when the catalogue or, for a filter that depends on it, the
        registry changed since the last look and the cards no longer show what matches.
        Returns whether either had changed. */
    bool refresh();

    /** Makes the next refresh look at the catalogue again, changed or not. */
    void markStale() noexcept { seenCatalogueChanges = -1; }

    /** Brings every card shown up to date with the controller. */
    void updateCards();

    /** Shows only the cards, of every section, whose name, tagline, description or category
        label holds the text, ignoring case and accents; an empty text shows the section's
        cards again. Returns whether the query changed. */
    bool setQuery (const juce::String& text);

    /** The query as typed, trimmed; empty when the grid is not narrowed. */
    const juce::String& getQuery() const noexcept { return typedQuery; }

    /** The filter, the section, ":" and the id of each product of the section that matches
        the filter, each followed by "|". */
    const juce::String& getKey() const noexcept { return key; }

    /** Whether the catalogue held any product at the last refresh. */
    bool hasCatalogue() const noexcept { return ! catalogue.isEmpty(); }

    /** Whether any card shows: matching the filter, the section and the query. */
    bool hasCards() const noexcept { return shownCount > 0; }

    /** The ids of the products whose cards show, in grid order. */
    juce::StringArray shownProductIds() const;

    /** Gives the keyboard focus to the card of this product, when it is on screen; returns
        whether a card took it. */
    bool focusCard (const juce::String& productId);

    /** Gives the keyboard focus to the first card shown; returns whether there was one. */
    bool focusFirstCard();

    /** Scrolls the card that holds the focused component into view. */
    void scrollToShow (juce::Component* focused);

    void resized() override;

private:
    static constexpr int cardWidth = 300;
    static constexpr int cardHeight = 278;
    static constexpr int columnPitch = 312;
    static constexpr int rowPitch = 290;

    Controller& controller;
    Filter filter = Filter::all;
    int section = 0;

    juce::Component content;
    juce::Viewport viewport;
    ArtworkCache artworkCache { 48 }; // outlives the cards that draw from it
    std::vector<std::unique_ptr<ProductCard>> cards; // every product of the filter, in every section
    std::vector<int> cardIndex; // each card's product in the catalogue copy
    juce::Array<Product> catalogue; // as of the last catalogue change
    juce::StringArray searchTexts; // folded, one per product of the catalogue copy, or none before a query
    juce::String key, typedQuery, query; // query: folded
    int shownCount = 0;
    int seenCatalogueChanges = -1, seenInstalledChanges = -1, copiedCatalogueChanges = -1;

    bool inSection (const Product& p) const;
    bool matchesFilter (const Product& p) const;
    bool cardsShowCurrentData (const juce::Array<int>& shown) const;
    void rebuild();
    void applyQuery();
    void layoutCards();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductGrid)
};
