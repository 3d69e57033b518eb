// A sidebar entry as the window draws it: labels that fit in every language, and the news
// badge beside its label.

#include "core/Translations.h"
#include "ui/Look.h"
#include "ui/Theme.h"
#include "ui/UiFixture.h"

namespace
{
const char* const sidebarLabels[] = { "Plugins", "Mises à jour", "Nouveautés", "Ensembles Reaktor", "Boutique", "Support", "Se déconnecter" };

juce::String inLanguage (const char* code, const char* french)
{
    if (juce::String (code) == "fr")
        return utf8 (french);
    const juce::LocalisedStrings mappings (vlm::translationMappingsFor (code), false);
    return mappings.translate (utf8 (french));
}

/** A sidebar entry as the window makes it, drawn by the window's look. */
juce::Image drawEntry (const juce::String& label, bool lit, const juce::var& badge)
{
    Look look;
    juce::TextButton entry (label);
    entry.getProperties().set (ButtonTags::flat, true);
    entry.getProperties().set (ButtonTags::left, true);
    entry.getProperties().set (ButtonTags::icon, "news");
    entry.getProperties().set (ButtonTags::size, 12);
    if (! badge.isVoid())
        entry.getProperties().set (ButtonTags::badge, badge);
    entry.setBounds (0, 0, 168, 30);

    juce::Image image (juce::Image::RGB, 168, 30, true);
    juce::Graphics g (image);
    g.fillAll (Theme::header);
    look.drawButtonText (g, entry, lit, false);
    return image;
}
} // namespace

TEST (SidebarEntryTest, EveryLabelFitsItsEntryInBoldInEveryLanguage)
{
    // An entry is 168 wide; its icon and gap take 26. Bold is how a selected or hovered entry reads.
    for (const auto* code : { "fr", "en", "es", "de" })
        for (const auto* label : sidebarLabels)
        {
            const auto text = inLanguage (code, label);
            const auto size = juce::String (label) == "Plugins" ? 13.0f : 12.0f;
            EXPECT_LE (Theme::font (size, true).getStringWidthFloat (text), 168.0f - 26.0f) << code << ": " << text;
        }
}

TEST (SidebarEntryTest, SitsAfterTheLabelInItsCurrentFontInEveryLanguage)
{
    for (const auto* code : { "fr", "en", "es", "de" })
        for (const bool lit : { false, true })
        {
            const auto label = inLanguage (code, "Nouveautés");
            const auto badge = inLanguage (code, "Nouveau");
            const auto plain = drawEntry (label, lit, {});
            const auto marked = drawEntry (label, lit, badge);

            // Not one pixel of the label changes when the badge is added...
            const auto labelEnd = 26 + (int) std::ceil (Theme::font (12.0f, lit).getStringWidthFloat (label));
            int covered = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x <= labelEnd; ++x)
                    covered += plain.getPixelAt (x, y) != marked.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (covered, 0) << code << (lit ? " bold" : " plain");

            // ...and the whole badge is on the entry.
            const auto box = Look::badgeArea (Theme::font (12.0f, lit), label, { 26, 0, 142, 30 }, badge);
            EXPECT_LE (box.getRight(), 168.0f) << code << (lit ? " bold" : " plain");
            EXPECT_TRUE (near (marked.getPixelAt ((int) box.getX() + 4, 15), Theme::text, 8)) << code;
        }
}
