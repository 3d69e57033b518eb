// The signed-in title row in every language with its longest texts: every part in a place of
// its own, none covering another, none moving when another comes or goes, the title whole.

#include "ui/TitleRow.h"
#include "core/Translations.h"
#include "ui/MainFixture.h"
#include "ui/SignedInChrome.h"
#include "ui/UpdateAllButton.h"

namespace titleRowTest
{
/** The interface language for one case, put back to French after it. */
struct Language
{
    explicit Language (const char* code)
    {
        if (juce::String (code) != "fr")
            juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (vlm::translationMappingsFor (code), false));
    }

    ~Language() { juce::LocalisedStrings::setCurrentMappings (nullptr); }

    JUCE_DECLARE_NON_COPYABLE (Language)
};

constexpr const char* languages[] = { "fr", "en", "es", "de" };

/** The summary of an update of all with the most failures the demo catalogue can have. */
juce::String longestSummary()
{
    return "{n} produits mis à jour, échec : {names}."_u.replace ("{n}", "0").replace ("{names}", "Quilon, Quilon Extra, Orsa, Mirel BLK, Fenwy, Brenta, Tessel");
}

/** The bounds of the pixels where two pictures of one size differ; empty when none does. */
juce::Rectangle<int> differenceBounds (const juce::Image& a, const juce::Image& b)
{
    juce::Rectangle<int> found;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                found = found.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : found.getUnion ({ x, y, 1, 1 });

    return found;
}
} // namespace titleRowTest

struct TitleRowTest : public MainTest
{
    TitleRowTest()
    {
        installAs ("quilon", "1.0.0");
        installAs ("fenwy", "1.0.0");
        controller.reloadInstalled();
        signIn();
        setCatalogue (demoCatalogue());
    }

    /** What the window draws itself, without its parts: the title, the offline label, the
        notice. */
    juce::Image chromeAlone()
    {
        auto image = canvas (main.getWidth(), main.getHeight());
        juce::Graphics g (image);
        main.paint (g);
        return image;
    }
};

TEST_F (TitleRowTest, NoPartCoversAnotherInAnyLanguageWithTheLongestTexts)
{
    for (const auto* code : titleRowTest::languages)
    {
        const titleRowTest::Language language (code);
        const TitleRow row (main.getWidth());

        // Pairwise apart, inside the header, in reading order.
        const juce::Rectangle<int> places[] = { row.title, row.search, row.updateAll, row.offline, row.close };
        for (size_t i = 0; i < std::size (places); ++i)
        {
            EXPECT_FALSE (places[i].isEmpty()) << code << " " << i;
            EXPECT_GE (places[i].getY(), 0) << code;
            EXPECT_LE (places[i].getBottom(), 44) << code;
            EXPECT_GE (places[i].getX(), 224) << code;
            EXPECT_LE (places[i].getRight(), 1000) << code;

            for (size_t j = i + 1; j < std::size (places); ++j)
            {
                EXPECT_FALSE (places[i].intersects (places[j])) << code << ": " << i << " and " << j;
                EXPECT_LT (places[i].getRight(), places[j].getX()) << code << ": " << i << " before " << j;
            }
        }

        // Every title of a section whole in the title's place; the longest labels of the
        // button, with three-digit counts, in the button's place; the offline text in its
        // place on at most two lines.
        for (const auto& title : { "Plugins"_u, "Ensembles Reaktor"_u, "Mises à jour"_u, "Nouveautés"_u })
        {
            const auto fitted = row.fitTitle (title, {});
            EXPECT_EQ (fitted.text, title) << code;
            EXPECT_LE (fitted.font.getStringWidthFloat (title), (float) row.title.getWidth()) << code << ": " << title;
        }

        for (const auto& label : { UpdateAllButton::labelFor (999, {}), UpdateAllButton::labelFor (0, { 998, 999 }) })
            EXPECT_LE (Theme::font (10.0f, true).getStringWidth (label) + 32, row.updateAll.getWidth()) << code << ": " << label;

        const WrappedText offline (Theme::font (10.0f, false), SignedInChrome::offlineText(), (float) row.offline.getWidth(), 3);
        EXPECT_LE (offline.getLines().size(), TitleRow::offlineLines) << code;
        EXPECT_FALSE (offline.isCut()) << code;
    }
}

TEST_F (TitleRowTest, EveryPartShowsInItsPlaceWithTheLongestTextsAndTheSearchNeverMoves)
{
    for (const auto* code : titleRowTest::languages)
    {
        const titleRowTest::Language language (code);
        main.resized();
        const TitleRow row (main.getWidth());

        // The catalogue of the longest section, online, no notice: where the search sits.
        click ("reaktorButton");
        controller.offline = false;
        controller.setNotice ({});
        main.rebuild();
        const auto searchPlace = boundsOf ("searchField");
        EXPECT_EQ (searchPlace, row.search) << code;

        // Everything at once: the updates view with its button, offline, the longest summary;
        // then the longest title of a section, with the same.
        controller.offline = true;
        controller.setNotice (titleRowTest::longestSummary());

        for (const auto* entry : { "updatesButton", "reaktorButton" })
        {
            click (entry);
            main.rebuild();
            EXPECT_EQ (boundsOf ("searchField"), searchPlace) << code << " " << entry;

            if (onScreen ("updateAllButton"))
            {
                const auto button = boundsOf ("updateAllButton");
                EXPECT_TRUE (row.updateAll.contains (button)) << code;
                EXPECT_FALSE (button.intersects (searchPlace)) << code;
            }

            // The window's own ink in the header: the title in its place, the offline label in
            // its place, nothing under the search field or the button; the notice below.
            const auto image = chromeAlone();
            const auto titleInk = inkBounds (image, { 200, 0, 756, 44 }, [] (juce::Colour c) { return near (c, Theme::text, 60); });
            EXPECT_TRUE (row.title.contains (titleInk)) << code << " " << entry << ": " << titleInk.toString();

            // The offline label: what changes when the hub goes back online.
            controller.offline = false;
            const auto online = chromeAlone();
            controller.offline = true;
            const auto offlineInk = titleRowTest::differenceBounds (image, online);
            EXPECT_FALSE (offlineInk.isEmpty()) << code;
            EXPECT_TRUE (row.offline.contains (offlineInk)) << code << " " << entry << ": " << offlineInk.toString();

            const auto noticeInk = inkBounds (image, { 200, 44, 800, 52 }, [] (juce::Colour c) { return near (c, Theme::text, 60); });
            EXPECT_FALSE (noticeInk.isEmpty()) << code << " " << entry;
            EXPECT_GE (noticeInk.getY(), 44) << code;
            EXPECT_LE (noticeInk.getBottom(), 86) << code;
            EXPECT_FALSE (noticeInk.intersects (boundsOf ("filterTabs")) && onScreen ("filterTabs")) << code;
        }
    }
}

TEST_F (TitleRowTest, AResultsTitleStaysWholeAndALongQueryIsShortenedInsideItsQuotes)
{
    for (const auto* code : titleRowTest::languages)
    {
        const titleRowTest::Language language (code);
        const TitleRow row (1000);
        const auto frame = "Résultats pour « … »"_u;
        const auto opening = frame.upToFirstOccurrenceOf (utf8 ("…"), false, false);
        const auto closing = frame.fromFirstOccurrenceOf (utf8 ("…"), false, false);

        for (const auto* query : { "q", "fenwy", "magnetophone", "une recherche bien trop longue pour la place du titre" })
        {
            const auto fitted = row.fitTitle ("Plugins", query);
            EXPECT_LE (fitted.font.getStringWidthFloat (fitted.text), (float) row.title.getWidth()) << code << ": " << query;
            EXPECT_GE (fitted.font.getHeight(), Theme::font (11.0f, true).getHeight()) << code;
            EXPECT_TRUE (fitted.text.startsWith (opening) && fitted.text.endsWith (closing)) << code << ": " << fitted.text;

            // Whole where it fits, at the title's own size where that fits.
            if (TitleRow::titleFont().getStringWidthFloat (frame.replace (utf8 ("…"), query)) <= (float) row.title.getWidth())
            {
                EXPECT_EQ (fitted.font, TitleRow::titleFont()) << code << ": " << query;
            }
        }

        EXPECT_EQ (row.fitTitle ("Plugins", "fenwy").text, frame.replace (utf8 ("…"), "fenwy")) << code;
    }
}
