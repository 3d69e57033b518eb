/*
 * Draws the window's scrollbars, buttons, toggles, text fields and small line icons for JUCE,
 * which calls these overrides while painting. For a text button JUCE asks for the background first
 * and the text second, and both steps read the same property tags through flag(), so they must
 * agree on what a tag means. A flat button gets only a focus ring from the first step and its
 * icon, label, badge and underline from the second. The drawing methods keep no state of their
 * own: what they show comes from their arguments, the component, the focus ring setting and Theme.
 */
#include "ui/Look.h"

#include "ui/BundledTypeface.h"
#include "ui/ButtonTags.h"
#include "ui/FocusRings.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

namespace
{
// A tag that was never set counts as false, so an untagged button is drawn as an ordinary filled
// one.
bool flag (const juce::Component& c, const juce::Identifier& name)
{
    return static_cast<bool> (c.getProperties().getWithDefault (name, false));
}

// The shapes are laid out in a 14 × 14 square from the origin, and drawIcon moves them into place.
// An unknown name matches no branch and gives an empty path, which drawIcon takes as nothing to
// draw.
juce::Path iconPath (const juce::String& name)
{
    juce::Path p;

    // Needs at least one point, since the first is read before the end is checked. Each call
    // starts a sub-path of its own, so separate strokes of an icon are not joined.
    const auto polyline = [&p] (std::initializer_list<juce::Point<float>> points) {
        auto it = points.begin();
        p.startNewSubPath (*it);
        while (++it != points.end())
            p.lineTo (*it);
    };

    if (name == "plugins")
    {
        // Squares of 5.5 starting at 1 and 7.5 leave a gap of 1 between them (1 + 5.5 = 6.5) and
        // end at 13, the same margin as on the left.
        const juce::Point<float> corners[] = { { 1.0f, 1.0f }, { 1.0f, 7.5f }, { 7.5f, 1.0f }, { 7.5f, 7.5f } };
        for (auto corner : corners)
            p.addRoundedRectangle (corner.x, corner.y, 5.5f, 5.5f, 1.2f);
    }
    else if (name == "reaktor")
    {
        polyline ({ { 2.5f, 5.0f }, { 2.5f, 9.0f } });
        polyline ({ { 5.5f, 2.0f }, { 5.5f, 12.0f } });
        polyline ({ { 8.5f, 4.0f }, { 8.5f, 10.0f } });
        polyline ({ { 11.5f, 6.0f }, { 11.5f, 8.0f } });
    }
    else if (name == "updates")
    {
        polyline ({ { 7.0f, 1.0f }, { 7.0f, 9.0f } });
        polyline ({ { 3.5f, 6.0f }, { 7.0f, 9.5f }, { 10.5f, 6.0f } });
        polyline ({ { 2.0f, 12.5f }, { 12.0f, 12.5f } });
    }
    else if (name == "shop")
    {
        polyline ({ { 0.5f, 1.5f }, { 2.6f, 1.5f }, { 4.2f, 9.0f }, { 11.5f, 9.0f }, { 12.8f, 3.8f }, { 3.0f, 3.8f } });
        p.addEllipse (4.4f, 10.6f, 2.2f, 2.2f);
        p.addEllipse (9.6f, 10.6f, 2.2f, 2.2f);
    }
    else if (name == "news")
    {
        p.addStar ({ 7.0f, 7.4f }, 5, 2.9f, 6.3f, -1.5707964f);
    }
    else if (name == "support")
    {
        p.addRoundedRectangle (1.0f, 1.5f, 12.0f, 8.5f, 2.0f);
        polyline ({ { 4.0f, 10.0f }, { 4.0f, 13.0f }, { 7.0f, 10.0f } });
    }
    else if (name == "signout")
    {
        polyline ({ { 6.0f, 2.0f }, { 2.0f, 2.0f }, { 2.0f, 12.0f }, { 6.0f, 12.0f } });
        polyline ({ { 5.0f, 7.0f }, { 12.0f, 7.0f } });
        polyline ({ { 9.0f, 4.0f }, { 12.0f, 7.0f }, { 9.0f, 10.0f } });
    }

    return p;
}
} // namespace

Look::Look()
{
    // These are defaults for the whole look: a component that sets one of these colours on itself
    // keeps its own.
    setColour (juce::TextEditor::backgroundColourId, Theme::field);
    setColour (juce::TextEditor::textColourId, Theme::text);
    setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, Theme::faint);
    setColour (juce::CaretComponent::caretColourId, Theme::text);
    setColour (juce::TextEditor::highlightColourId, Theme::faint);
    setColour (juce::AlertWindow::backgroundColourId, Theme::card);
    setColour (juce::AlertWindow::textColourId, Theme::text);
    setColour (juce::AlertWindow::outlineColourId, Theme::line);
}

void Look::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // Only the thumb: the track stays invisible.
    auto alpha = 0.16f;
    // Pressed is tested before hovered because the mouse is usually over a thumb it holds down;
    // the other order would hide the pressed shade.
    if (isMouseDown)
        alpha = 0.38f;
    else if (isMouseOver)
        alpha = 0.30f;

    g.setColour (juce::Colours::white.withAlpha (alpha));

    // The thumb is 4 pixels thick and centred across the bar, whichever way it runs: in a bar 12
    // wide it starts 4 pixels in.
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<float> ((float) x + (float) (width - 4) / 2.0f, (float) (y + thumbStartPosition), 4.0f, (float) thumbSize)
                           : juce::Rectangle<float> ((float) (x + thumbStartPosition), (float) y + (float) (height - 4) / 2.0f, (float) thumbSize, 4.0f);
    g.fillRoundedRectangle (thumb, 2.0f);
}

// The colour JUCE passes is ignored, so setting a button's own background colour has no effect
// here; only the tags choose it.
void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (flag (button, ButtonTags::flat))
    {
        if (FocusRings::shownOn (button))
            drawFocusRing (g, button.getLocalBounds().toFloat(), Theme::dim);
        return;
    }

    const auto base = flag (button, ButtonTags::primary) ? Theme::text : Theme::field;
    auto colour = base;

    // Disabled comes first, so such a button shows no hover or press. drawButtonText fades its
    // label as well.
    if (! button.isEnabled())
        colour = base.withAlpha (0.35f);
    else if (shouldDrawButtonAsDown)
        colour = base.brighter (0.15f);
    else if (shouldDrawButtonAsHighlighted)
        colour = base.brighter (0.08f);

    g.setColour (colour);
    g.fillRoundedRectangle (button.getLocalBounds().toFloat(), 6.0f);

    // On the near-white button the ring is dark, inside its edge.
    if (FocusRings::shownOn (button))
        drawFocusRing (g, button.getLocalBounds().toFloat().reduced (flag (button, ButtonTags::primary) ? 2.0f : 0.0f), flag (button, ButtonTags::primary) ? Theme::onAccent : Theme::text);
}

void Look::drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    // Half of the 1.5 stroke falls on either side of its line, so moving the line in by 0.75 keeps
    // the whole ring inside the area, where the component's clipping can't cut it.
    g.drawRoundedRectangle (area.reduced (0.75f), 6.0f, 1.5f);
}

juce::Rectangle<float> Look::badgeArea (const juce::Font& labelFont, const juce::String& label, juce::Rectangle<int> labelArea, const juce::String& badge)
{
    // After the label's real width in its current font, whatever the language and weight.
    const auto x = (float) labelArea.getX() + labelFont.getStringWidthFloat (label) + 5.0f;
    // The badge's text gets 6 pixels on either side. This font must stay the one drawButtonText
    // uses for the badge, or the pill won't fit its text.
    const auto width = Theme::font (8.0f, true).getStringWidthFloat (badge) + 12.0f;
    return { x, (float) labelArea.getCentreY() - 8.0f, width, 16.0f };
}

juce::Typeface::Ptr Look::getTypefaceForFont (const juce::Font& font)
{
    // Only the default sans-serif name is replaced. A font that names another typeface, or a
    // bundled one that can't be had, goes on to JUCE's own lookup.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        if (auto bundled = BundledTypeface::sans (font.isBold()))
            return bundled;

    return LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font Look::fittedLabelFont (juce::Font font, const juce::String& text, int width)
{
    // Half a point at a time, down to a size that still reads.
    constexpr float smallest = 7.0f;
    // The next size is checked before it is taken, so a height of 10 goes down to 7 and no
    // further. The text may still be too wide then, and the caller has to cut it.
    while (font.getStringWidthFloat (text) > static_cast<float> (width) && font.getHeight() - 0.5f >= smallest)
        font = font.withHeight (font.getHeight() - 0.5f);
    return font;
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int)
{
    // The same whatever the button's height; drawButtonText shrinks it when a label is too long.
    // Flat buttons take their size from a tag instead.
    return Theme::font (10.0f, true);
}

void Look::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    if (! flag (button, ButtonTags::flat))
    {
        const auto colour = flag (button, ButtonTags::primary) ? Theme::onAccent : Theme::text;
        g.setColour (colour.withAlpha (button.isEnabled() ? 1.0f : 0.4f));
        const auto area = button.getLocalBounds().reduced (labelMargin, 0);
        // Shrinking comes first; the ellipsis allowed in drawText is only for a label still too
        // wide at the smallest size.
        g.setFont (fittedLabelFont (getTextButtonFont (button, button.getHeight()), button.getButtonText(), area.getWidth()));
        g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
        return;
    }

    // A navigation link: dim at rest, bright and bold when toggled on or hovered.
    const auto on = button.getToggleState();
    // Hovering also turns the label bold and so wider, which is why the badge's place is worked
    // out anew at each paint.
    const auto lit = on || shouldDrawButtonAsHighlighted;
    const auto size = static_cast<int> (button.getProperties().getWithDefault (ButtonTags::size, 11));

    g.setColour (lit ? Theme::text : Theme::dim);
    g.setFont (Theme::font ((float) size, lit));

    auto area = button.getLocalBounds();
    const auto icon = button.getProperties()[ButtonTags::icon].toString();

    if (icon.isNotEmpty())
    {
        drawIcon (g, icon, { 0.0f, (float) (button.getHeight() - 14) / 2.0f, 14.0f, 14.0f });
        // The 14-pixel icon leaves a gap of 12 before the label. The room is taken for any
        // non-empty tag, even a name that drawIcon doesn't know.
        area.removeFromLeft (juce::jmin (26, area.getWidth()));
    }

    g.drawText (button.getButtonText(), area, flag (button, ButtonTags::left) ? juce::Justification::centredLeft : juce::Justification::centred, true);

    if (const auto badge = button.getProperties()[ButtonTags::badge].toString(); badge.isNotEmpty())
    {
        // Measured while the label's font is still the current one, so before the badge's smaller
        // font is set below. The place is counted from the area's left edge, which suits a
        // left-aligned label.
        const auto box = badgeArea (g.getCurrentFont(), button.getButtonText(), area, badge);
        g.setColour (Theme::text);
        g.fillRoundedRectangle (box, 8.0f);
        g.setColour (Theme::onAccent);
        g.setFont (Theme::font (8.0f, true));
        g.drawText (badge, box, juce::Justification::centred, true);
    }

    if (on && flag (button, ButtonTags::underline))
        g.fillRect (0, button.getHeight() - 2, button.getWidth(), 2);
}

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted, bool)
{
    // The box keeps its 16 × 16 size whatever the button's height.
    const auto top = (float) (button.getHeight() - 16) / 2.0f;

    g.setColour (Theme::field);
    g.fillRoundedRectangle (0.0f, top, 16.0f, 16.0f, 4.0f);

    g.setColour (shouldDrawButtonAsHighlighted ? Theme::dim : Theme::faint);
    // Half a pixel in, the 1-pixel outline covers the box's outermost pixels exactly instead of
    // blurring over two rows.
    g.drawRoundedRectangle (0.5f, top + 0.5f, 15.0f, 15.0f, 4.0f, 1.0f);

    if (button.getToggleState())
    {
        juce::Path tick;
        tick.startNewSubPath (4.0f, top + 8.0f);
        tick.lineTo (7.0f, top + 11.5f);
        tick.lineTo (12.0f, top + 4.5f);

        g.setColour (Theme::text);
        g.strokePath (tick, juce::PathStrokeType (1.8f));
    }

    g.setColour (Theme::dim);
    g.setFont (Theme::font (9.0f, false));
    // The text starts at 26: the box's 16 and a gap of 10.
    WrappedText::draw (g, button.getButtonText(), { 26, 0, button.getWidth() - 26, button.getHeight() }, juce::Justification::centredLeft, 2);
}

void Look::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (Theme::field);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void Look::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
    // Fields have no border, focused or not.
}

void Look::drawIcon (juce::Graphics& g, const juce::String& name, juce::Rectangle<float> area)
{
    const auto path = iconPath (name);

    if (path.isEmpty())
        return;

    // Only the area's corner is used, never its size. The colour is the one the caller last set,
    // so it must be set before the call.
    g.strokePath (path,
                  juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                  juce::AffineTransform::translation (area.getX(), area.getY()));
}
