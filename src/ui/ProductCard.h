#pragma once

#include "hub/Controller.h"
#include "ui/ActionButton.h"
#include "ui/ArtworkCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

//==============================================================================
/**
    One tile of the product grid: the product's artwork band, name and version, its install
    state or the progress of its running job (its bar, the download's percentage and as much
    of the transfer line as fits), the outcome of its last job or a short note, and the
    actions its install state allows.

    The card only reads the controller and calls its operations; update() after every
    change notification keeps it current, and repaints it only when what it shows changed.
*/
class ProductCard : public juce::Component
{
public:
    /** One offered action: its translated label, what it does, and whether its button asks
        for a confirming click first (an action that cannot be undone). */
    struct Action
    {
        juce::String label;
        std::function<void()> perform;
        bool asksFirst = false;
    };

    /** At most three actions, left to right. */
    using ActionList = std::vector<Action>;

    /** What a card or panel shows of a product that may change while it is on screen. */
    struct Status
    {
        Job job;
        InstallState state = InstallState::unavailable;
        juce::String installedVersion;
        bool known = false; // false until the first refresh

        /** Reads the product's job and recorded version from the controller's memory and
            returns whether anything changed. The install state follows from the recorded
            version alone, so it is only worked out (comparing versions part by part) when the
            version or the job changed: this runs four times a second for every card. */
        bool refresh (const Controller&, const Product&);
    };

    /** Called with the card's product when the card is clicked anywhere outside its buttons. */
    std::function<void (const Product&)> onOpen;

    ProductCard (Controller& controllerToUse, Product productToShow);
    ~ProductCard() override;

    //==============================================================================
    /** Rebuilds the buttons when the offered actions changed, and repaints when anything
        the card shows changed. */
    void update();

    /** Draws the artwork from this cache from now on (the owner keeps it alive). */
    void setArtworkCache (ArtworkCache* cacheToUse) noexcept { artworkCache = cacheToUse; }

    /** The state line of this card's product. */
    juce::String stateText() const;

    /** The product as the card shows it: the copy taken at construction. */
    const Product& getProduct() const noexcept { return product; }

    /** The job's phase while it runs, otherwise the install state in words. */
    static juce::String stateLine (Controller&, const Product&);
    static juce::String stateLine (const Status&, const Product&);

    /** What the product's job and install state allow: Cancel alone while a job runs,
        otherwise Install, Update, Show and Uninstall as they apply. */
    static ActionList actionsFor (Controller&, const Product&, bool inPanel = false);

    /** True when two jobs show alike on a card. */
    static bool sameJob (const Job& a, const Job& b);

    /** Replaces the buttons, unless they already show exactly these labels. Buttons that
        replace others ignore clicks for a moment, so that a double-click does not reach them. */
    void setActions (const ActionList& actions, bool primaryFirst);

    /** Makes every button ignore clicks for a moment: the card has just taken another's place
        under the pointer. */
    void settleButtons();

    /** Draws a product's artwork into an area: the ensemble picture for a Reaktor product,
        otherwise a gradient with circles seeded by the id and the product's logo.
        With rounded set, the two top corners follow a card's rounded body. */
    static void paintArtwork (juce::Graphics&, const Product&, juce::Rectangle<float> area, bool rounded);

    //==============================================================================
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Controller& controller;
    const Product product;
    juce::OwnedArray<ActionButton> buttons;
    juce::String actionKey;
    Status shown;
    ArtworkCache* artworkCache = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProductCard)
};
