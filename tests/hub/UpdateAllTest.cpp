/*
 * Tests the update of every outdated product in one run, first through a signed-in controller and
 * then on the run object alone. The fixture records three old installs; the flow tests start a
 * run, wait until it stops running and read the closing notice. The last two tests call UpdateAll
 * directly with counts and job states made by hand, so wording and order are checked without any
 * download.
 */
#include "hub/UpdateAll.h"
#include "support/ServiceFixture.h"

namespace
{
class UpdateAllFlow : public ServiceTest
{
protected:
    const juce::StringArray outdated { "quilon", "fenwy", "brenta" };

    /** Signs in and records three products as installed at a version older than the catalogue's. */
    void signInWithThreeOutdated()
    {
        signInAsDemo();
        for (const auto& id : outdated)
            ASSERT_TRUE (recordInstalled (*controller, id, "0.1", tmp.root.getChildFile ("system/vst3/" + id + ".vst3")));

        ASSERT_EQ (controller->productsWithUpdates().size(), outdated.size());
    }

    bool allFinished() const { return ! controller->updateAllProgress().isRunning(); }
};
} // namespace

TEST_F (UpdateAllFlow, UpdatesEveryOutdatedProductAndReportsOnce)
{
    signInWithThreeOutdated();

    controller->updateAll();
    EXPECT_EQ (controller->updateAllProgress().total, 3);
    EXPECT_TRUE (controller->updateAllProgress().isRunning());

    // A second press while it runs queues nothing more.
    controller->updateAll();
    EXPECT_EQ (controller->updateAllProgress().total, 3);

    ASSERT_TRUE (waitUntil ([this] { return allFinished(); }, 60000));
    EXPECT_EQ (controller->updateAllProgress().done, 3);
    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("3 produits mis à jour."));

    for (const auto& id : outdated)
        EXPECT_EQ (controller->installState (product (id)), InstallState::installed) << id;
    EXPECT_TRUE (controller->productsWithUpdates().isEmpty());
}

TEST_F (UpdateAllFlow, NamesTheProductsThatFailed)
{
    signInWithThreeOutdated();

    controller->updateAll();
    // Cancelled right after the start, fenwy ends without its update and counts as failed: 3
    // started, 2 updated, 1 named.
    controller->cancel (product ("fenwy"));

    ASSERT_TRUE (waitUntil ([this] { return allFinished(); }, 60000));
    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("2 produits mis à jour, échec : Fenwy."));
    EXPECT_EQ (controller->productsWithUpdates().size(), 1);
}

TEST (UpdateAllSummary, CountsAndNamesInTheInterfaceLanguage)
{
    struct Case
    {
        int updated;
        juce::StringArray failed;
        const char* expected;
    };

    // Among these counts only 1 takes the singular; 0 and 12 both read "produits".
    const Case cases[] = {
        { 1, {}, "1 produit mis à jour." },
        { 12, {}, "12 produits mis à jour." },
        { 1, { "Quilon", "Orsa" }, "1 produit mis à jour, échec : Quilon, Orsa." },
        { 0, { "Orsa" }, "0 produits mis à jour, échec : Orsa." },
    };

    for (const auto& c : cases)
        EXPECT_EQ (UpdateAll::summary (c.updated, c.failed), juce::String::fromUTF8 (c.expected)) << c.expected;
}

TEST (UpdateAllSummary, FollowsJobsUntilTheLastEndsAndStartsAgainOnlyThen)
{
    std::map<juce::String, Job> jobs { { "a", { "x", 0.5, true, {} } }, { "b", { "x", 0.5, true, {} } } };
    // Holds the map by reference, so each poll sees the states written since the last one.
    const auto jobOf = [&jobs] (const juce::String& id) { return jobs[id]; };

    Product a, b;
    a.id = "a";
    a.name = "Alpha";
    b.id = "b";
    b.name = "Beta";

    UpdateAll run;
    ASSERT_TRUE (run.start ({ a, b }));
    // The refused start leaves the run alone: the summary below still covers both products.
    EXPECT_FALSE (run.start ({ a }));
    EXPECT_EQ (run.poll (jobOf), "");

    jobs["a"] = { {}, 0.0, false, {} };
    EXPECT_EQ (run.poll (jobOf), "");
    EXPECT_EQ (run.finished(), 1);

    // A stopped job with an error text is a failure, reported by product name, not id.
    jobs["b"] = { {}, 0.0, false, "failed" };
    EXPECT_EQ (run.poll (jobOf), juce::String::fromUTF8 ("1 produit mis à jour, échec : Beta."));
    EXPECT_EQ (run.poll (jobOf), ""); // once
    EXPECT_TRUE (run.start ({ a }));
}
