/*
 * Checks the drawing of Look by painting single controls into transparent images and reading the
 * pixels back. A button's style lives in its component properties, under the names in ButtonTags,
 * and the helpers build buttons from such tags. The fixture draws background and label in separate
 * images, so the ink of one never hides the other's. Hover and press are passed as plain
 * arguments, while the enabled and toggle states are read from the control.
 */
#include "support/ScopedLanguage.h"
#include "ui/UiFixture.h"

namespace
{
/** A button of the given size with style tags. */
std::unique_ptr<juce::TextButton> tagged (const juce::String& text, const juce::NamedValueSet& style, int w = 120, int h = 30)
{
    auto b = std::make_unique<juce::TextButton> (text);
    for (const auto& tag : style)
        b->getProperties().set (tag.name, tag.value);
    b->setSize (w, h);
    return b;
}

// Lets a case list its tags inline. A name given twice keeps its last value, because `set`
// overwrites.
juce::NamedValueSet tags (std::initializer_list<juce::NamedValueSet::NamedValue> values)
{
    juce::NamedValueSet set;
    for (const auto& v : values)
        set.set (v.name, v.value);
    return set;
}

// Bounds of every pixel that is not fully transparent, so the faint edges of smoothed glyphs count
// as well. Empty when nothing was drawn.
juce::Rectangle<int> anyInk (const juce::Image& image)
{
    return inkBounds (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; });
}
} // namespace

struct LookTest : public ::testing::Test
{
    // The red handed over is a colour no case expects, so a look that painted with it instead of
    // following the tags would fail.
    juce::Image background (juce::Button& b, bool over, bool down)
    {
        auto image = canvas (b.getWidth(), b.getHeight());
        juce::Graphics g (image);
        look.drawButtonBackground (g, b, juce::Colours::red, over, down);
        return image;
    }

    // Draws the text alone, with `down` fixed at false; toggling or disabling the button
    // beforehand is how a test changes the rest.
    juce::Image label (juce::TextButton& b, bool over)
    {
        auto image = canvas (b.getWidth(), b.getHeight());
        juce::Graphics g (image);
        look.drawButtonText (g, b, over, false);
        return image;
    }

    Look look;
};

TEST_F (LookTest, ColourIdsAndFont)
{
    const std::pair<int, juce::Colour> ids[] = {
        { juce::TextEditor::backgroundColourId, Theme::field },
        { juce::TextEditor::textColourId, Theme::text },
        { juce::TextEditor::outlineColourId, juce::Colours::transparentBlack },
        { juce::TextEditor::focusedOutlineColourId, Theme::faint },
        { juce::CaretComponent::caretColourId, Theme::text },
        { juce::TextEditor::highlightColourId, Theme::faint },
        { juce::AlertWindow::backgroundColourId, Theme::card },
        { juce::AlertWindow::textColourId, Theme::text },
        { juce::AlertWindow::outlineColourId, Theme::line },
    };

    for (const auto& [id, colour] : ids)
        EXPECT_EQ (look.findColour (id), colour) << std::hex << id;

    const auto button = tagged ("x", {});
    const auto font = look.getTextButtonFont (*button, 80);
    // The button height passed in is 80, yet the font stays at 12: the label's size does not grow
    // with the button.
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);
    EXPECT_TRUE (font.isBold());
    EXPECT_FALSE (Theme::font (11.0f, false).isBold());
    // The size asked for is scaled by 1.2: 11 becomes 13.2.
    EXPECT_FLOAT_EQ (Theme::font (11.0f, false).getHeight(), 13.2f);
}

TEST_F (LookTest, ButtonBackgroundFollowsStyleAndState)
{
    struct Case
    {
        bool primary, enabled, over, down;
        juce::Colour expected;
    };

    // Pressing replaces the hover step instead of adding to it: 0.08 when hovered, 0.15 when
    // pressed, with or without hover. The primary style changes the base colour and keeps the same
    // steps.
    const Case cases[] = {
        { false, true, false, false, Theme::field },
        { false, true, true, false, Theme::field.brighter (0.08f) },
        { false, true, true, true, Theme::field.brighter (0.15f) },
        { false, false, true, true, Theme::field.withAlpha (0.35f) }, // disabled wins
        { true, true, false, false, Theme::text },
        { true, true, false, true, Theme::text.brighter (0.15f) },
        { true, false, false, false, Theme::text.withAlpha (0.35f) },
    };

    for (const auto& c : cases)
    {
        // An ordinary button carries the tag with the value false here, so the look must read the
        // tag's value and not just its presence.
        const auto b = tagged ("x", tags ({ { ButtonTags::primary, c.primary } }));
        b->setEnabled (c.enabled);
        const auto image = background (*b, c.over, c.down);

        // The middle of the 120 by 30 button. No label is drawn in this image, so the pixel is
        // pure background.
        EXPECT_TRUE (near (image.getPixelAt (60, 15), c.expected, 3))
            << c.primary << c.enabled << c.over << c.down << " " << image.getPixelAt (60, 15).toDisplayString (true);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0); // rounded corners
        // Together with the clear pixel at (0, 0) this keeps the rounding small: two pixels
        // further in there is already paint.
        EXPECT_GT (image.getPixelAt (2, 2).getAlpha(), 0);
    }

    // A flat button has no background, pressed or disabled.
    const auto flat = tagged ("x", tags ({ { ButtonTags::flat, true }, { ButtonTags::primary, true } }));
    // The button is tagged both flat and primary, and flat has to win.
    flat->setEnabled (false);
    EXPECT_TRUE (anyInk (background (*flat, true, true)).isEmpty());
}

TEST_F (LookTest, ButtonLabels)
{
    const auto ordinary = tagged ("Installer", {});
    const auto primary = tagged ("Installer", tags ({ { ButtonTags::primary, true } }));
    // Glyph edges are half transparent, so only nearly solid pixels are compared, and these are
    // made opaque first because the theme colour is opaque.
    const auto isColour = [] (juce::Colour want) { return [want] (juce::Colour c) { return c.getAlpha() > 200 && near (c.withAlpha (1.0f), want, 3); }; };

    EXPECT_FALSE (inkBounds (label (*ordinary, false), { 120, 30 }, isColour (Theme::text)).isEmpty());
    EXPECT_FALSE (inkBounds (label (*primary, false), { 120, 30 }, isColour (Theme::onAccent)).isEmpty());

    const auto centred = anyInk (label (*ordinary, false));
    EXPECT_NEAR (centred.getCentreX(), 60, 2);

    // Disabled: the same colour at 40 %.
    primary->setEnabled (false);
    const auto dimmed = label (*primary, false);
    // 40 % of 255 is 102, so a limit of 110 lets no pixel of a disabled label through, while a
    // full-strength label would pass it. The ink check after it proves that the label is still
    // drawn.
    const auto strongest = inkBounds (dimmed, { 120, 30 }, [] (juce::Colour c) { return c.getAlpha() > 110; });
    EXPECT_TRUE (strongest.isEmpty());
    EXPECT_FALSE (anyInk (dimmed).isEmpty());
}

TEST_F (LookTest, EveryActionLabelKeepsItsMarginsInEveryLanguage)
{
    // The card's three buttons are this narrow; German words fill them otherwise.
    constexpr int cardButtonWidth = 84;
    for (const auto* language : { "fr", "en", "es", "de" })
    {
        const ScopedLanguage scoped (language);
        for (const auto* french : { "Installer", "Mettre à jour", "Afficher", "Désinstaller", "Annuler", "Confirmer", "Pause", "Reprendre", "Vérifier", "Réparer" })
        {
            // The French wording is the translation key. `translate` hands a key without a
            // translation back unchanged, and it is then measured like any other label.
            const auto text = juce::translate (juce::String::fromUTF8 (french));
            const auto button = tagged (text, {}, cardButtonWidth, 28);
            const auto ink = anyInk (label (*button, false));
            EXPECT_GE (ink.getX(), Look::labelMargin) << language << ": " << text;
            EXPECT_LE (ink.getRight(), cardButtonWidth - Look::labelMargin) << language << ": " << text;
            // Keeps a label from meeting its margins by shrinking until it is unreadable.
            EXPECT_GE (ink.getHeight(), 6) << language << ": " << text;
        }
    }
}

TEST_F (LookTest, FlatLinksWithIconsUnderlineAndAlignment)
{
    const auto isText = [] (juce::Colour c) { return c.getAlpha() > 200 && near (c.withAlpha (1.0f), Theme::text, 3); };
    const auto isDim = [] (juce::Colour c) { return c.getAlpha() > 200 && near (c.withAlpha (1.0f), Theme::dim, 3); };

    // At rest dim; hovered or toggled on, in the text colour.
    const auto link = tagged ("Plug-ins", tags ({ { ButtonTags::flat, true }, { ButtonTags::left, true }, { ButtonTags::underline, true } }), 160, 34);
    EXPECT_FALSE (inkBounds (label (*link, false), { 160, 34 }, isDim).isEmpty());
    EXPECT_TRUE (inkBounds (label (*link, false), { 160, 34 }, isText).isEmpty());
    EXPECT_FALSE (inkBounds (label (*link, true), { 160, 34 }, isText).isEmpty());
    EXPECT_LE (anyInk (label (*link, false)).getX(), 2); // left-aligned

    // Looks at the bottom two rows of the 34 px high link. Hover stays on for each call, so toggle
    // state and tag alone decide whether the bar is there.
    const auto bar = [&] { return inkBounds (label (*link, true), { 0, 32, 160, 2 }, isText); };
    EXPECT_TRUE (bar().isEmpty()); // hovered but not on
    link->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (bar(), juce::Rectangle<int> (0, 32, 160, 2));
    // The link is still toggled on; the tag set to false is enough to remove the bar.
    link->getProperties().set (ButtonTags::underline, false);
    EXPECT_TRUE (bar().isEmpty());

    // An icon at the left moves the label 26 px; an unknown one draws nothing but still moves it.
    struct Case
    {
        const char* icon;
        int width;
        bool iconInk, textInk;
    };

    // At a width of 20 the label would start at 26, beyond the button's right edge, so the last
    // case keeps its icon and loses its text.
    const Case cases[] = { { "news", 160, true, true }, { "unknown", 160, false, true }, { "plugins", 20, true, false } };

    for (const auto& c : cases)
    {
        const auto b = tagged ("Nouvelles", tags ({ { ButtonTags::flat, true }, { ButtonTags::left, true }, { ButtonTags::icon, c.icon } }), c.width, 34);
        const auto image = label (*b, false);
        // Columns 0 to 14 belong to the icon and those from 15 on to the text, so the two can be
        // judged apart although one call draws both.
        EXPECT_EQ (! anyInk (image.getClippedImage ({ 0, 0, 15, 34 })).isEmpty(), c.iconInk) << c.icon;
        const auto text = inkBounds (image, { 15, 0, c.width - 15, 34 }, [] (juce::Colour px) { return px.getAlpha() > 0; });
        EXPECT_EQ (! text.isEmpty(), c.textInk) << c.icon;
        if (c.textInk)
        {
            EXPECT_GE (text.getX(), 26) << c.icon;
        }
    }
}

TEST_F (LookTest, IconsStayInTheirBoxAndNeverScale)
{
    for (const auto& name : { "plugins", "reaktor", "updates", "shop", "news", "support", "signout" })
    {
        auto image = canvas (60, 60);
        {
            juce::Graphics g (image);
            g.setColour (Theme::text);
            Look::drawIcon (g, name, { 20.0f, 10.0f, 40.0f, 40.0f });
        }
        const auto ink = anyInk (image);
        EXPECT_FALSE (ink.isEmpty()) << name;
        // The box handed over is 40 px wide, but the ink must stay within 16 px from (19, 9): a 14
        // px icon at the box's top left corner, with one pixel of bleed on each side.
        EXPECT_TRUE (juce::Rectangle<int> (19, 9, 16, 16).contains (ink)) << name << " " << ink.toString();
    }

    // Names are matched exactly, so "Plugins" is as unknown as an empty name, and an unknown name
    // draws nothing at all.
    for (const auto& name : { "Plugins", "", "settings" })
    {
        auto image = canvas (30, 30);
        juce::Graphics g (image);
        g.setColour (Theme::text);
        Look::drawIcon (g, name, { 0.0f, 0.0f, 14.0f, 14.0f });
        EXPECT_TRUE (anyInk (image).isEmpty()) << name;
    }
}

TEST_F (LookTest, CheckBoxKeepsItsSizeAndTicksWhenOn)
{
    for (const auto height : { 16, 40 })
    {
        juce::ToggleButton box ("J'accepte de recevoir les nouvelles de Velmora par e-mail");
        box.setSize (200, height);
        // The 16 px box is centred vertically: a height of 16 gives a top of 0, a height of 40
        // gives 12.
        const auto top = (height - 16) / 2;

        const auto draw = [&] {
            auto image = canvas (200, height);
            juce::Graphics g (image);
            look.drawToggleButton (g, box, false, false);
            return image;
        };

        const auto off = draw();
        EXPECT_TRUE (near (off.getPixelAt (8, top + 3), Theme::field, 3)) << height;
        EXPECT_EQ (inkBounds (off, { 0, 0, 20, height }, [] (juce::Colour c) { return c.getAlpha() > 0; }),
                   juce::Rectangle<int> (0, top, 16, 16));
        EXPECT_TRUE (inkBounds (off, { 0, 0, 16, height }, [] (juce::Colour c) { return near (c, Theme::text, 40); })
                         .isEmpty());

        box.setToggleState (true, juce::dontSendNotification);
        const auto on = draw();
        // The search starts 3 px inside the box, so a coloured edge could not pass for the tick.
        EXPECT_FALSE (inkBounds (on, { 3, top + 3, 10, 10 }, [] (juce::Colour c) { return near (c, Theme::text, 40); })
                          .isEmpty());

        // The label sits right of the box (a glyph's edge may bleed a pixel to the left).
        const auto text = inkBounds (on, { 16, 0, 184, height }, [] (juce::Colour c) { return c.getAlpha() > 0; });
        EXPECT_GE (text.getX(), 24);
    }
}

TEST_F (LookTest, TextFieldsAndScrollBars)
{
    juce::TextEditor editor;
    auto field = canvas (100, 30);
    {
        juce::Graphics g (field);
        look.fillTextEditorBackground (g, 100, 30, editor);
    }
    EXPECT_EQ (field.getPixelAt (50, 15), Theme::field);
    EXPECT_EQ (field.getPixelAt (0, 0).getAlpha(), 0);

    auto outline = canvas (100, 30);
    {
        juce::Graphics g (outline);
        look.drawTextEditorOutline (g, 100, 30, editor);
    }
    // The outline call must leave the image untouched; a text field is set apart by its fill
    // alone.
    EXPECT_TRUE (anyInk (outline).isEmpty());

    // Built vertical, yet used for both directions below: the flag in the drawing call decides,
    // not the bar.
    juce::ScrollBar bar (true);
    struct Case
    {
        bool over, down;
        float alpha;
    };

    for (const auto& c : { Case { false, false, 0.16f }, Case { true, false, 0.30f }, Case { true, true, 0.38f } })
    {
        auto image = canvas (10, 200);
        {
            juce::Graphics g (image);
            look.drawScrollbar (g, bar, 0, 0, 10, 200, true, 40, 60, c.over, c.down);
        }
        // The thumb is 4 px thick and centred in the 10 px bar, hence x = 3, and it runs from 40
        // for 60 px. Exact bounds also mean that no track is drawn around it.
        EXPECT_EQ (anyInk (image), juce::Rectangle<int> (3, 40, 4, 60));
        // The thumb covers 40 to 100, so y = 70 is its middle, well away from the rounded ends.
        EXPECT_NEAR (image.getPixelAt (5, 70).getFloatAlpha(), c.alpha, 0.01f);
    }

    auto horizontal = canvas (200, 10);
    {
        juce::Graphics g (horizontal);
        look.drawScrollbar (g, bar, 0, 0, 200, 10, false, 10, 50, false, false);
    }
    EXPECT_EQ (anyInk (horizontal), juce::Rectangle<int> (10, 3, 50, 4));
}

// A button's property is looked up by the tag's text, so two tags sharing one text would overwrite
// each other on the same button.
TEST_F (LookTest, KeepTheNamesOfTheStylesTheyTag)
{
    const std::pair<juce::Identifier, const char*> tags[] = {
        { ButtonTags::flat, "flat" },
        { ButtonTags::primary, "primary" },
        { ButtonTags::size, "size" },
        { ButtonTags::icon, "icon" },
        { ButtonTags::left, "left" },
        { ButtonTags::underline, "underline" },
        { ButtonTags::badge, "badge" },
    };

    for (const auto& [tag, name] : tags)
        EXPECT_EQ (tag.toString(), name);
}
