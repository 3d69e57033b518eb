#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The places of the signed-in title row, left to right: the title, the search field, the
    update-all button, the offline label and the close box. Each place is as wide as the
    longest text its part can show in the interface language and is kept whether its part
    shows or not, so that no part covers another and none moves when another comes or goes.
    What the hub reports (an update of all, a failed opening) goes to the notice line below.
*/
class TitleRow
{
public:
    /** The places in a window of this width, for the interface language in use. */
    explicit TitleRow (int windowWidth);

    juce::Rectangle<int> title, search, updateAll, offline, close;

    /** The title of what the window shows: the news, the updates, or a section of the
        catalogue (0: plugins, 1: Reaktor ensembles). */
    static juce::String titleFor (bool news, bool updates, int section);

    /** The font of a section's title. */
    static juce::Font titleFont();

    /** A title as it is drawn in its place, and the font it is drawn in. */
    struct FittedTitle
    {
        juce::String text;
        juce::Font font;
    };

    /** The section's title whole; while a query is set, "Résultats pour « … »" with the
        query, in a smaller font when it is long and with the query shortened only when even
        the smallest font cannot hold it. */
    FittedTitle fitTitle (const juce::String& sectionTitle, const juce::String& query) const;

    /** The lines of the offline label in its place: one, or two where the language's text is
        longer than the place. */
    static constexpr int offlineLines = 2;

    /** The longest title of a section in the interface language, in the title's font. */
    static int widestSectionTitle();

private:
    static constexpr int headerHeight = 44, left = 224, gap = 12;
    static constexpr int searchWidth = 170, narrowestSearch = 120, widestOffline = 170;
};
