/*
 * Shows one news item in full, working from its own copy of the item. show() fills the parts
 * before laying them out, because the title's line count and the link's visibility decide how much
 * height the body gets. resized() and paint() both measure from titleBottom(), which keeps the
 * drawn date and rule in step with the body under them. The close button, Escape and a release on
 * the button's square all end in close().
 */
#include "ui/NewsReader.h"

#include "core/Translations.h"
#include "ui/ButtonTags.h"
#include "ui/DateText.h"
#include "ui/NewsView.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

NewsReader::NewsReader()
{
    setComponentID ("newsReader");
    setWantsKeyboardFocus (true);

    // After the link in the Tab order, as in the product's panel.
    linkButton.setComponentID ("newsLinkButton");
    linkButton.getProperties().set (ButtonTags::primary, true);
    linkButton.setExplicitFocusOrder (1);
    // Reads the item at the time of the click, so one handler serves whichever item show() stored
    // last.
    linkButton.onClick = [this] {
        if (onOpenLink != nullptr && NewsView::isOpenableLink (item.url))
            onOpenLink (item.url);
    };
    addChildComponent (linkButton);

    closeButton.setExplicitFocusOrder (10);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    body.setComponentID ("newsBody");
    addAndMakeVisible (body);
}

NewsReader::~NewsReader() = default;

//==============================================================================
juce::Font NewsReader::titleFont()
{
    return Theme::font (18.0f, true);
}

// The text runs from the left margin to 56 pixels before the right edge, 8 short of the button: at
// width 400 it ends at 344 and the button starts at 352.
juce::StringArray NewsReader::titleLines (const juce::String& title, int width)
{
    // Clear of the close button at the top right.
    return WrappedText (titleFont(), title, (float) (width - margin - 56), titleLineLimit).getLines();
}

int NewsReader::titleBottom() const
{
    // An empty title still keeps the height of one line, so the date does not slide up.
    const auto lines = juce::jmax (1, titleLines (item.title, getWidth()).size());
    return titleTop + juce::roundToInt (std::ceil (titleFont().getHeight() * (float) lines));
}

void NewsReader::show (const NewsItem& itemToShow, juce::Component& list)
{
    item = itemToShow;
    openedFrom = &list;
    linkButton.setButtonText ("En savoir plus  →"_u);
    linkButton.setVisible (NewsView::isOpenableLink (item.url));
    body.setText (item.body, Theme::font (13.0f, false), Theme::text);
    // Called directly because a new item changes the layout even when the reader's size stays the
    // same.
    resized();
    repaint();
    setVisible (true);
    toFront (true);
    grabKeyboardFocus();
}

void NewsReader::close()
{
    // Asked before hiding, since a hidden component loses the focus and the answer would then be
    // false.
    const auto focusWasHere = hasKeyboardFocus (true);
    setVisible (false);

    // Back to the list, for whoever works with the keyboard; closed from elsewhere (Escape
    // in the sidebar), the focus stays there.
    if (focusWasHere && openedFrom != nullptr && openedFrom->isShowing())
        openedFrom->grabKeyboardFocus();

    if (onClose != nullptr)
        onClose();
}

//==============================================================================
void NewsReader::resized()
{
    const auto w = getWidth();
    const auto h = getHeight();

    closeButton.setBounds (w - 48, 12, closeSize, closeSize);

    // The link at the bottom, the body from under the date down to it.
    auto bottom = h - 24;
    // At height 600 the button spans 546 to 576 and the body ends at 530; without a link the body
    // runs down to 576.
    if (linkButton.isVisible())
    {
        const auto width = Theme::font (10.0f, true).getStringWidth (linkButton.getButtonText()) + 40;
        linkButton.setBounds (margin, bottom - 30, width, 30);
        bottom = linkButton.getY() - 16;
    }

    // The date starts 8 pixels under the title and the rule lies at 36, which leaves the body 8
    // pixels below the rule. A reader too short for all this gives the body height 0, not a
    // negative one.
    const auto top = titleBottom() + 44;
    body.setColumn ({ margin, top, w - 2 * margin, juce::jmax (0, bottom - top) });
}

void NewsReader::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    g.fillAll (Theme::bg);
    g.setColour (Theme::line);
    g.drawVerticalLine (0, 0.0f, (float) getHeight());

    g.setColour (Theme::text);
    g.setFont (titleFont());
    auto y = (float) titleTop;
    for (const auto& line : titleLines (item.title, w))
    {
        g.drawText (line, juce::Rectangle<float> ((float) margin, y, (float) (w - margin - 56), titleFont().getHeight()), juce::Justification::centredLeft, false);
        y += titleFont().getHeight();
    }

    const auto dateTop = titleBottom() + 8;
    g.setColour (Theme::faint);
    g.setFont (Theme::font (10.0f, false));
    // juce::Time counts milliseconds, while createdAt is in seconds.
    g.drawText (shortDate (juce::Time (item.createdAt * 1000)), margin, dateTop, w - 2 * margin, 16, juce::Justification::centredLeft, true);

    g.setColour (Theme::line);
    g.drawHorizontalLine (dateTop + 28, (float) margin, (float) (w - margin));
}

void NewsReader::mouseUp (const juce::MouseEvent& e)
{
    // Any release inside the close disc's square, as on the product's panel.
    const auto pos = e.getPosition();
    // Repeats the bounds that resized() gives closeButton; the two must change together.
    const auto left = getWidth() - 48;

    if (pos.x >= left && pos.x < left + closeSize && pos.y >= 12 && pos.y < 12 + closeSize)
        close();
}

bool NewsReader::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        close();
        return true;
    }

    return body.scrollFor (key);
}
