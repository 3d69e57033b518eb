#include "hub/UpdateAll.h"

#include <gtest/gtest.h>

TEST (UpdateAllSummaryTest, CountsAndNamesInTheInterfaceLanguage)
{
    struct Case
    {
        int updated;
        juce::StringArray failed;
        const char* expected;
    };

    const Case cases[] = {
        { 1, {}, "1 produit mis à jour." },
        { 12, {}, "12 produits mis à jour." },
        { 1, { "Quilon", "Orsa" }, "1 produit mis à jour, échec : Quilon, Orsa." },
        { 0, { "Orsa" }, "0 produits mis à jour, échec : Orsa." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateAll::summary (c.updated, c.failed), juce::String::fromUTF8 (c.expected)) << c.expected;
}

TEST (UpdateAllSummaryTest, FollowsJobsUntilTheLastEndsAndStartsAgainOnlyThen)
{
    std::map<juce::String, Job> jobs { { "a", { "x", 0.5, true, {} } }, { "b", { "x", 0.5, true, {} } } };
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

    jobs["b"] = { {}, 0.0, false, "failed" };
    EXPECT_EQ (run.poll (jobOf), juce::String::fromUTF8 ("1 produit mis à jour, échec : Beta."));
    EXPECT_EQ (run.poll (jobOf), ""); // once
    EXPECT_TRUE (run.start ({ a }));
}
