/*
 * Chooses the signed-in window's messages, works out where the notice goes and draws these texts.
 * paint takes the places of the title and offline label from the TitleRow, but those of the notice
 * and empty grid from the struct's own fields, which must be set beforehand.
 */
#include "ui/SignedInChrome.h"

#include "core/Translations.h"
#include "ui/Theme.h"
#include "ui/WrappedText.h"

juce::String SignedInChrome::offlineText()
{
    return "Hors ligne · catalogue en cache"_u;
}

juce::String SignedInChrome::emptyGridMessage (bool hasCatalogue, const juce::String& query)
{
    if (! hasCatalogue)
        return "Aucun produit pour le moment."_u;

    // The query goes in after translation, so a translated text must keep the ellipsis.
    return query.isNotEmpty() ? "Aucun produit ne correspond à « … »."_u.replace ("…", query) : "Rien à afficher ici."_u;
}

juce::Rectangle<int> SignedInChrome::noticeAreaFor (int width, int tabsRight)
{
    // Below the header, which keeps its fixed places, in the views' top row.
    constexpr int top = 50, height = 32;
    // With tabs ending at 400 in a window 900 wide, x is 416 and the width 460; without tabs, 224
    // and 652.
    const auto x = tabsRight > 0 ? tabsRight + 16 : 224;
    return { x, top, juce::jmax (0, width - 24 - x), height };
}

juce::Font SignedInChrome::noticeFont()
{
    return Theme::font (10.0f, false);
}

void SignedInChrome::paint (juce::Graphics& g, const TitleRow& row) const
{
    const auto fitted = row.fitTitle (title, query);
    g.setColour (Theme::text);
    g.setFont (fitted.font);
    g.drawText (fitted.text, row.title, juce::Justification::centredLeft, false);

    if (notice.isNotEmpty())
    {
        g.setFont (noticeFont());
        WrappedText::draw (g, notice, noticeArea, juce::Justification::centredLeft, 2);
    }

    // Set after the title and notice, which use the brighter colour; both texts below rely on this
    // colour and font.
    g.setColour (Theme::dim);
    g.setFont (Theme::font (10.0f, false));

    if (offline)
        WrappedText::draw (g, offlineText(), row.offline, juce::Justification::centredRight, TitleRow::offlineLines);

    if (emptyGridText.isNotEmpty())
        g.drawText (emptyGridText, gridArea, juce::Justification::centred, true);
}
