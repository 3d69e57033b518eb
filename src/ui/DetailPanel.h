#pragma once

#include "hub/Controller.h"
#include "ui/ActionButton.h"
#include "ui/ArtworkCache.h"
#include "ui/CloseButton.h"
#include "ui/ProductCard.h"
#include "ui/ScrollingText.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    One product in full, over the right side of the grid: the large artwork, the name,
    version and price, the install state (while a job runs, the same bar and percentage as
    the card's), the same actions as the product's card, under them the package's sizes
    (while downloading, the whole transfer line), and the long description, which scrolls
    (wheel, arrow and page keys, a thin bar) when it is longer than the panel. Escape or the round close button ask the owner to close it; Tab
    reaches the close button after the action buttons.
*/
class DetailPanel : public juce::Component
{
public:
    /** Called when the user closes the panel; the owner hides it. */
    std::function<void()> onClose;

    explicit DetailPanel (Controller& controllerToUse);
    ~DetailPanel() override;

    //==============================================================================
    /** Shows this product, with buttons built afresh for it, and takes the keyboard focus.
        The panel opens over the grid, where a double-click may still be going on: its
        buttons ignore clicks for a moment. */
    void show (const Product& productToShow);

    /** Takes the product's current record when the catalogue changed (by id: a refresh may
        have brought a new version), rebuilds the buttons when the offered actions changed,
        and repaints when anything the panel shows changed. */
    void update();

    const Product& getProduct() const noexcept { return product; }

    /** "Gratuit", an em dash for a negative price, or the amount and its currency. */
    static juce::String priceText (const Product&);

    //==============================================================================
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    Controller& controller;
    Product product;
    int seenCatalogueChanges = -1;
    juce::OwnedArray<ActionButton> buttons;
    juce::String actionKey;
    ProductCard::Status shown;
    ArtworkCache artwork { 2 };
    CloseButton closeButton;
    ScrollingText description;

    void showDescription();
    bool takeCurrentRecord();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetailPanel)
};
