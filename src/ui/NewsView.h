#pragma once

#include "hub/Controller.h"

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The maker's news, one card per item: title, date, a two-line body and, when the item
    has a link, a link line. A click on an item's row opens the item whole when its card
    cuts its text, and otherwise its link in the browser.

    The view keeps no news of its own: every paint and every click works on a fresh copy
    of the controller's list, so items the controller loads show at the next repaint.
*/
class NewsView : public juce::Component
{
public:
    explicit NewsView (Controller& controllerToUse);
    ~NewsView() override;

    /** The index of the item whose row holds this vertical position, or -1. Rows are bands
        of rowHeight starting at the view's top, gaps and margins included. */
    static int rowAt (int y, int itemCount) noexcept;

    /** The height that shows every item of a list this long, the last margin included. */
    static int contentHeight (int itemCount) noexcept { return firstTop + rowHeight * itemCount + 16; }

    /** Whether a news link may be opened: only secure web addresses are. */
    static bool isOpenableLink (const juce::String& url);

    /** Whether an item's card, in a view of this width, cuts its title or its body. */
    static bool cutsText (const NewsItem& item, int width);

    /** Opens a clicked item's link; set by the window, which knows how to open addresses. */
    std::function<void (const juce::String& url)> onOpenLink;

    /** Shows a clicked item whole, when its card cuts its text; set by the window. */
    std::function<void (const NewsItem&)> onOpenItem;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** From the keyboard the list is one Tab stop: Up and Down choose an item, Return or
        Space opens it as a click does. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** The item the keyboard is on, or -1. */
    int getSelectedRow() const noexcept { return selectedRow; }

    static constexpr int firstTop = 8;
    static constexpr int rowHeight = 108;
    static constexpr int cardHeight = 96;

private:
    Controller& controller;
    int selectedRow = -1;

    void select (int row, int itemCount);
    void open (const NewsItem& item);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsView)
};
