/*
 * Pins down the sentence that ends an update of all products, and the moment at which it appears.
 * The first test calls UpdateAll::summary directly with counts and names, once in the language the
 * test process starts with and once under each ScopedLanguage. The second drives a run by hand:
 * start takes the products, and each poll asks a callback for the state of their jobs. The summary
 * comes out of the one poll that sees the last job ended, and until then a new start is refused.
 */
#include "hub/UpdateAll.h"
#include "support/ScopedLanguage.h"

#include <gtest/gtest.h>

TEST (UpdateAllSummaryTest, EachCountAgreesWithItsNumberInEveryLanguage)
{
    struct Case
    {
        int updated;
        juce::StringArray failed;
        const char* french;
        const char* english;
        const char* spanish;
        const char* german;
    };

    // The two counts vary independently, since each noun must agree with its own number: with 1
    // updated and 2 failed, French needs "produit" in the singular beside "échecs" in the plural.
    // Zero updated is a third form, a word instead of a digit.
    const Case cases[] = {
        { 1, {}, "1 produit mis à jour.", "1 product updated.", "1 producto actualizado.", "1 Produkt aktualisiert." },
        { 12, {}, "12 produits mis à jour.", "12 products updated.", "12 productos actualizados.", "12 Produkte aktualisiert." },
        { 1, { "Brenta" }, "1 produit mis à jour, 1 échec : Brenta.", "1 product updated, 1 failed: Brenta.", "1 producto actualizado, 1 falló: Brenta.", "1 Produkt aktualisiert, 1 fehlgeschlagen: Brenta." },
        { 1, { "Quilon", "Orsa" }, "1 produit mis à jour, 2 échecs : Quilon, Orsa.", "1 product updated, 2 failed: Quilon, Orsa.", "1 producto actualizado, 2 fallaron: Quilon, Orsa.", "1 Produkt aktualisiert, 2 fehlgeschlagen: Quilon, Orsa." },
        { 3, { "Orsa" }, "3 produits mis à jour, 1 échec : Orsa.", "3 products updated, 1 failed: Orsa.", "3 productos actualizados, 1 falló: Orsa.", "3 Produkte aktualisiert, 1 fehlgeschlagen: Orsa." },
        { 0, { "Orsa" }, "Aucun produit mis à jour, 1 échec : Orsa.", "No product updated, 1 failed: Orsa.", "Ningún producto actualizado, 1 falló: Orsa.", "Kein Produkt aktualisiert, 1 fehlgeschlagen: Orsa." },
        { 0, { "Orsa", "Fenwy", "Brenta" }, "Aucun produit mis à jour, 3 échecs : Orsa, Fenwy, Brenta.", "No product updated, 3 failed: Orsa, Fenwy, Brenta.", "Ningún producto actualizado, 3 fallaron: Orsa, Fenwy, Brenta.", "Kein Produkt aktualisiert, 3 fehlgeschlagen: Orsa, Fenwy, Brenta." },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (UpdateAll::summary (c.updated, c.failed), juce::String::fromUTF8 (c.french)) << c.french;

        const std::pair<const char*, const char*> translated[] = { { "en", c.english }, { "es", c.spanish }, { "de", c.german } };
        for (const auto& [language, expected] : translated)
        {
            // The scope ends with each pass of this loop. The French check of the next case relies
            // on that, as it sets no language itself.
            const ScopedLanguage scope (language);
            EXPECT_EQ (UpdateAll::summary (c.updated, c.failed), juce::String::fromUTF8 (expected)) << language << ": " << c.french;
        }
    }
}

TEST (UpdateAllSummaryTest, FollowsJobsUntilTheLastEndsAndStartsAgainOnlyThen)
{
    std::map<juce::String, Job> jobs { { "a", { "x", 0.5, true, {} } }, { "b", { "x", 0.5, true, {} } } };
    // Reads the map by reference at each call, so a change to jobs between two polls is what the
    // next poll sees.
    const auto jobOf = [&jobs] (const juce::String& id) { return jobs[id]; };

    Product a, b;
    a.id = "a";
    a.name = "Alpha";
    b.id = "b";
    b.name = "Beta";

    UpdateAll run;
    ASSERT_TRUE (run.start ({ a, b }));
    EXPECT_FALSE (run.start ({ a }));
    EXPECT_EQ (run.poll (jobOf), "");

    jobs["a"] = { {}, 0.0, false, {} };
    EXPECT_EQ (run.poll (jobOf), "");
    EXPECT_EQ (run.finished(), 1);

    // A job that ended with an empty message, as "a" did, counts as updated; one that ended with a
    // message counts as failed. The summary names it by its name, "Beta", not by its id.
    jobs["b"] = { {}, 0.0, false, "failed" };
    EXPECT_EQ (run.poll (jobOf), juce::String::fromUTF8 ("1 produit mis à jour, 1 échec : Beta."));
    EXPECT_EQ (run.poll (jobOf), ""); // once
    EXPECT_TRUE (run.start ({ a }));
}
