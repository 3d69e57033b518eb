// What a search compares: text folded to lower case without accents.

#include "ui/SearchText.h"
#include "ui/UiFixture.h"

TEST (SearchTextTest, FoldsCaseAccentsAndLigaturesAndKeepsEverythingElse)
{
    const struct
    {
        const char* text;
        const char* folded;
    } cases[] = {
        { "", "" },
        { "Reaktor 6", "reaktor 6" },
        { "Été", "ete" },
        { "ÀÁÂÃÄÅ àáâãäå", "aaaaaa aaaaaa" },
        { "ÈÉÊË èéêë ÌÍÎÏ ìíîï", "eeee eeee iiii iiii" },
        { "ÒÓÔÕÖØ òóôõöø ÙÚÛÜ ùúûü", "oooooo oooooo uuuu uuuu" },
        { "Ç ç Ñ ñ Ý ý ÿ Ÿ", "c c n n y y y y" },
        { "Straße STRASSE ẞ", "strasse strasse ss" },
        { "Œuvre cœur Æther cæsar", "oeuvre coeur aether caesar" },
        { "Þór Ðan ð", "thor dan d" },
        { "Łódź Škoda Žižek Dvořák Ĳssel", "lodz skoda zizek dvorak ijssel" },
        { "Ąę ğ ı İ ő ű ſ", "ae g i i o u s" },
        { "e\xcc\x81te\xcc\x81", "ete" }, // decomposed: the combining accents go
        { "× ÷ « » · … 日本", "× ÷ « » · … 日本" }, // not letters of the table: kept
        { "A-B_C/d", "a-b_c/d" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SearchText::fold (utf8 (c.text)), utf8 (c.folded)) << c.text;
}

TEST (SearchTextTest, AProductIsFoundByNameTaglineDescriptionOrCategoryLabel)
{
    juce::LocalisedStrings::setCurrentMappings (nullptr);

    Product ensemble;
    ensemble.name = utf8 ("Fenwy Été");
    ensemble.tagline = utf8 ("Un échantillonneur granulaire");
    ensemble.description = utf8 ("Des grains qui RESPIRENT, à l'écoute");
    ensemble.category = "reaktor";

    Product plugin = ensemble;
    plugin.category = "app";

    const auto ofEnsemble = SearchText::ofProduct (ensemble);
    const auto ofPlugin = SearchText::ofProduct (plugin);

    const struct
    {
        const char* query;
        bool ensembleMatches, pluginMatches;
    } cases[] = {
        { "", true, true },
        { "fenwy ete", true, true },
        { "wy", true, true },
        { "echantillonneur", true, true },
        { "reak", true, false }, // the Reaktor ensembles' label
        { "ensemble reaktor", true, false },
        { "plugins", false, true }, // the section the others are listed under
        { "respirent", true, true }, // the description, ignoring case
        { "a l'ecoute", true, true }, // and accents
        { "ete un", false, false }, // name and tagline do not run together
        { "granulaire des", false, false }, // nor tagline and description
    };

    for (const auto& c : cases)
    {
        const auto query = SearchText::fold (utf8 (c.query));
        EXPECT_EQ (SearchText::matches (ofEnsemble, query), c.ensembleMatches) << c.query;
        EXPECT_EQ (SearchText::matches (ofPlugin, query), c.pluginMatches) << c.query;
    }
}
