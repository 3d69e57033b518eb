#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

namespace
{
/** Three outdated products and a service that has their new versions. The service is a
    stand-in on loopback: what is tested is how the hub follows one update of all. */
class UpdateAllTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    std::unique_ptr<Controller> controller;
    const juce::StringArray outdated { "quilon", "fenwy", "brenta" };

    void SetUp() override
    {
        for (const auto& id : outdated)
        {
            const auto item = id + ".vst3";
            const auto zip = ZipBuilder().file (item + "/Contents/x86_64-linux/" + id + ".so", "plug-in").writeTo (tmp.root.getChildFile (id + ".zip"));
            service.publish (id, id.substring (0, 1).toUpperCase() + id.substring (1), "1.0.0", zip, item);
        }
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore()));
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    Product product (const juce::String& id) const { return productWithId (*controller, id); }

    /** Signs in and records three products as installed at a version older than the catalogue's. */
    void signInWithThreeOutdated()
    {
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000));
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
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

    // Held before their packages arrive, so that the cancel lands while fenwy downloads.
    service.holdPackages();
    controller->updateAll();
    controller->cancel (product ("fenwy"));
    service.releasePackages();

    ASSERT_TRUE (waitUntil ([this] { return allFinished(); }, 60000));
    EXPECT_EQ (controller->notice(), juce::String::fromUTF8 ("2 produits mis à jour, 1 échec : Fenwy."));
    EXPECT_EQ (controller->productsWithUpdates().size(), 1);
}
