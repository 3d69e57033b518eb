#include "hub/UpdateAll.h"
#include "support/ServiceFixture.h"

namespace
{
class UpdateAllTest : public ServiceTest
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

TEST_F (UpdateAllTest, UpdatesEveryOutdatedProductAndReportsOnce)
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

TEST_F (UpdateAllTest, NamesTheProductsThatFailed)
{
    signInWithThreeOutdated();

    controller->updateAll();
    controller->cancel (product ("fenwy"));

    ASSERT_TRUE (waitUntil ([this] { return allFinished(); }, 60000));
    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("2 produits mis à jour, échec : Fenwy."));
    EXPECT_EQ (controller->productsWithUpdates().size(), 1);
}
