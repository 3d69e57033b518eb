/*
 * Draws the controller's news as a column of cards of equal height and turns clicks and keys into
 * opening an item. Drawing, hit testing and scrolling share one piece of arithmetic, firstTop plus
 * rowHeight for each row, so a row number means the same card in all three. Mouse and keyboard
 * both end in open(), which picks between the reader and the link and leaves the rest to the
 * callbacks. The selection is a bare index, not tied to an item, and select() clamps it to the
 * length of the list it is given.
 */
#include "ui/NewsView.h"

#include "ui/DateText.h"
#include "ui/FocusRings.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

NewsView::NewsView (Controller& controllerToUse)
    : controller (controllerToUse)
{
    // The main component's background shows between the cards.
    setOpaque (false);
    setWantsKeyboardFocus (true);
    // A click opens an item without taking the focus, which would run focusGained() and select a
    // row.
    setMouseClickGrabsKeyboardFocus (false);
}

NewsView::~NewsView() = default;

//==============================================================================
int NewsView::rowAt (int y, int itemCount) noexcept
{
    // Truncation toward zero keeps the 8 pixels above the first card in its row.
    const auto row = (y - firstTop) / rowHeight;
    // With two items, y = 115 gives row 0, 116 gives row 1, and 224 gives 2, which is past the end
    // and becomes -1.
    return row >= 0 && row < itemCount ? row : -1;
}

bool NewsView::isOpenableLink (const juce::String& url)
{
    return url.startsWith ("https://");
}

// The widths and fonts must stay equal to those in paint(), or a card with cut text could lead to
// its link instead of the reader. In a view 600 wide the title has 392 pixels and the body two
// lines of 516.
bool NewsView::cutsText (const NewsItem& item, int width)
{
    // The same measures as the card's drawing below.
    if (Theme::font (13.0f, true).getStringWidthFloat (item.title) > (float) (width - 208))
        return true;

    return WrappedText (Theme::font (11.0f, false), item.body, (float) (width - 84), 2).isCut();
}

// A cut item without an onOpenItem callback falls back to its link; an item shown whole without an
// openable link does nothing.
void NewsView::open (const NewsItem& item)
{
    // What the card cannot show is read whole in the window; an item shown whole goes on to
    // its link.
    if (cutsText (item, getWidth()) && onOpenItem != nullptr)
        onOpenItem (item);
    else if (isOpenableLink (item.url) && onOpenLink != nullptr)
        onOpenLink (item.url);
}

//==============================================================================
void NewsView::paint (juce::Graphics& g)
{
    const auto items = controller.getNews();
    const auto w = getWidth();

    if (items.isEmpty())
    {
        g.setColour (Theme::dim);
        g.setFont (Theme::font (12.0f, false));
        g.drawText ("Rien de neuf pour le moment."_u,
                    0,
                    0,
                    w,
                    juce::jmax (0, getHeight() - 50), // where it sat before the news area left room for the folder row
                    juce::Justification::centred,
                    true);
        return;
    }

    const auto left = juce::Justification::centredLeft;
    const auto clip = g.getClipBounds();

    for (int i = 0; i < items.size(); ++i)
    {
        const auto top = firstTop + rowHeight * i;

        // Cards come in rising order, so the first one that starts below the clip ends the loop.
        if (top >= clip.getBottom())
            break;

        const auto& item = items.getReference (i);

        g.setColour (Theme::card);
        g.fillRoundedRectangle (24.0f, (float) top, (float) (w - 48), (float) cardHeight, 10.0f);

        if (i == selectedRow && FocusRings::shownOn (*this))
        {
            g.setColour (Theme::dim);
            // The inset is half the stroke's 1.5 pixels, which keeps the ring inside the card's
            // edge.
            g.drawRoundedRectangle (24.75f, (float) top + 0.75f, (float) (w - 48) - 1.5f, (float) cardHeight - 1.5f, 10.0f, 1.5f);
        }

        g.setColour (Theme::text);
        g.setFont (Theme::font (13.0f, true));
        // The title ends at w - 166, 24 pixels before the date's column begins at w - 142.
        g.drawText (item.title, 42, top + 12, w - 208, 22, left, true);

        g.setColour (Theme::faint);
        g.setFont (Theme::font (9.0f, false));
        g.drawText (shortDate (juce::Time (item.createdAt * 1000)),
                    w - 142,
                    top + 12,
                    100,
                    22,
                    juce::Justification::centredRight,
                    true);

        g.setColour (Theme::dim);
        g.setFont (Theme::font (11.0f, false));
        WrappedText::draw (g, item.body, { 42, top + 38, w - 84, 40 }, juce::Justification::topLeft, 2);

        if (item.url.isNotEmpty())
        {
            g.setColour (Theme::text);
            g.setFont (Theme::font (10.0f, true));
            g.drawText ("En savoir plus  →"_u, 42, top + 70, 200, 18, left, true);
        }
    }
}

void NewsView::mouseUp (const juce::MouseEvent& e)
{
    // The release that ends a drag opens nothing.
    if (! e.mouseWasClicked())
        return;

    // One copy gives both the count and the item, so the row found cannot lie outside the list it
    // indexes.
    const auto items = controller.getNews();
    const auto row = rowAt (e.getPosition().y, items.size());

    if (row >= 0)
        open (items.getReference (row));
}

bool NewsView::keyPressed (const juce::KeyPress& key)
{
    const auto items = controller.getNews();

    if (key == juce::KeyPress::downKey || key == juce::KeyPress::upKey)
    {
        // From no selection (-1), Down gives 0, and Up asks for -2, which select() clamps to 0.
        // The keys count as handled at either end of the list too.
        select (selectedRow + (key == juce::KeyPress::downKey ? 1 : -1), items.size());
        return true;
    }

    // The range check covers both no selection and a list that has become shorter since the row
    // was chosen.
    if ((key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey) && juce::isPositiveAndBelow (selectedRow, items.size()))
    {
        open (items.getReference (selectedRow));
        return true;
    }

    return false;
}

void NewsView::focusGained (FocusChangeType)
{
    // The first focus selects the first item; a later one returns to the row left before, clamped
    // to the present list.
    select (juce::jmax (0, selectedRow), controller.getNews().size());
    repaint();
}

void NewsView::focusLost (FocusChangeType)
{
    repaint();
}

void NewsView::select (int row, int itemCount)
{
    // An empty list is handled apart because its upper limit, -1, would lie below the lower limit
    // that jlimit needs.
    selectedRow = itemCount > 0 ? juce::jlimit (0, itemCount - 1, row) : -1;
    repaint();

    // The chosen item is scrolled into view.
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>(); viewport != nullptr && selectedRow >= 0)
    {
        const auto top = firstTop + rowHeight * selectedRow;
        const auto shownTop = viewport->getViewPositionY();

        // Moves only as far as needed and leaves firstTop pixels beyond the card. In a viewport
        // 300 high at position 0, row 2 spans 224 to 320, so the position becomes 28.
        if (top < shownTop)
            viewport->setViewPosition (0, top - firstTop);
        else if (top + cardHeight > shownTop + viewport->getViewHeight())
            viewport->setViewPosition (0, top + cardHeight + firstTop - viewport->getViewHeight());
    }
}
