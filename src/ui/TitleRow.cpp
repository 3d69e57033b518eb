#include "ui/TitleRow.h"

#include "core/Translations.h"
#include "ui/SignedInChrome.h"
#include "ui/Theme.h"
#include "ui/UpdateAllButton.h"

juce::String TitleRow::titleFor (bool news, bool updates, int section)
{
    if (news)
        return "Nouveautés"_u;

    return updates ? "Mises à jour"_u : section == 1 ? "Ensembles Reaktor"_u
                                                     : "Plugins"_u;
}

juce::Font TitleRow::titleFont()
{
    return Theme::font (15.0f, true);
}

int TitleRow::widestSectionTitle()
{
    auto widest = 0;
    for (const auto& text : { "Plugins"_u, "Ensembles Reaktor"_u, "Mises à jour"_u, "Nouveautés"_u })
        widest = juce::jmax (widest, titleFont().getStringWidth (text));
    return widest;
}

TitleRow::TitleRow (int w)
{
    // From the right: the close box, then each place as its longest text needs.
    close = { w - headerHeight, 0, headerHeight, headerHeight };
    auto right = close.getX() - 4;

    // A language whose offline text is longer than its place breaks it onto two lines.
    const auto offlineWidth = juce::jmin (widestOffline, Theme::font (10.0f, false).getStringWidth (SignedInChrome::offlineText()) + 1);
    offline = { right - offlineWidth, 8, offlineWidth, 28 };
    right = offline.getX() - gap;

    const auto buttonWidth = UpdateAllButton::widestWidth();
    updateAll = { right - buttonWidth, 8, buttonWidth, 28 };
    right = updateAll.getX() - gap;

    // The search gives way in a narrow window before the title does.
    const auto titleRight = left + widestSectionTitle() + gap;
    const auto width = juce::jlimit (narrowestSearch, searchWidth, right - titleRight);
    search = { right - width, 8, width, 28 };

    title = { left, 12, juce::jmax (0, search.getX() - gap - left), 30 };
}

TitleRow::FittedTitle TitleRow::fitTitle (const juce::String& sectionTitle, const juce::String& query) const
{
    if (query.isEmpty())
        return { sectionTitle, titleFont() };

    // The table translates the text whole; the query goes where the ellipsis stands.
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto frame = "Résultats pour « … »"_u;
    const auto withQuery = [&] (const juce::String& shown) { return frame.replace (ellipsis, shown); };
    const auto fits = [this] (const juce::String& text, const juce::Font& font) { return font.getStringWidthFloat (text) <= (float) title.getWidth(); };

    // Smaller first, down to the size of the row's other texts; then the query gives way.
    for (auto size = 15.0f; size >= 11.0f; size -= 1.0f)
        if (const auto font = Theme::font (size, true); fits (withQuery (query), font))
            return { withQuery (query), font };

    const auto smallest = Theme::font (11.0f, true);
    for (auto length = query.length() - 1; length > 0; --length)
        if (const auto text = withQuery (query.substring (0, length).trimEnd() + ellipsis); fits (text, smallest))
            return { text, smallest };

    return { withQuery (ellipsis), smallest };
}
