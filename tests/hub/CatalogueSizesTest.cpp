/*
 * Checks that package sizes in catalogue JSON become byte counts on the products, and that
 * unusable values become zero. One test adopts hand-written JSON with no service reachable; the
 * other signs in to a locally run service and compares the catalogue's size with its download
 * information. Both read the result back through the controller's products.
 */
#include "core/SizeText.h"
#include "core/SupportFolder.h"
#include "hub/ServiceMessages.h"
#include "support/ControllerFixture.h"

#include <LocalServiceProcess.h>

#include <gtest/gtest.h>

// The package's sizes the catalogue may give with each product.

class CatalogueSizesTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    std::unique_ptr<Controller> controller = std::make_unique<Controller> (testEnvironment (tmp.root, unreachableAddress, MemoryCredentialStore(), nullptr, unreachableService()));

    void TearDown() override
    {
        // The controller goes first, so that it is no longer there to use the support folder when
        // that is deleted.
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }
};

TEST_F (CatalogueSizesTest, SizesAreReadWhereTheyAreByteCountsAndAreZeroOtherwise)
{
    controller->adopt (juce::JSON::parse (R"([
        { "id": "whole", "package": { "size": 1200000000, "installed_size": 2300000000 } },
        { "id": "fraction", "package": { "size": 1234.9, "installed_size": 1.0 } },
        { "id": "downloadOnly", "package": { "size": 5000 } },
        { "id": "none" },
        { "id": "notAnObject", "package": 5000 },
        { "id": "texts", "package": { "size": "5000", "installed_size": true } },
        { "id": "outOfRange", "package": { "size": -5, "installed_size": 1e300 } },
        { "id": "belowOneByte", "package": { "size": 0.5, "installed_size": 0 } }
    ])"));

    struct Case
    {
        const char* id;
        juce::int64 download, installed;
    };
    // Fractions are cut, not rounded: 1234.9 gives 1234 and 0.5 gives 0. Text, booleans, negatives
    // and 1e300, which no 64-bit integer holds, also give 0, so zero stands for an unknown size.
    const Case cases[] = {
        { "whole", 1'200'000'000, 2'300'000'000 },
        { "fraction", 1234, 1 },
        { "downloadOnly", 5000, 0 },
        { "none", 0, 0 },
        { "notAnObject", 0, 0 },
        { "texts", 0, 0 },
        { "outOfRange", 0, 0 },
        { "belowOneByte", 0, 0 },
    };

    for (const auto& c : cases)
    {
        const auto p = productWithId (*controller, c.id);
        // Checked first because a product missing from the catalogue could otherwise pass the rows
        // that expect zeros.
        ASSERT_EQ (p.id, c.id);
        EXPECT_EQ (p.downloadSize, c.download) << c.id;
        EXPECT_EQ (p.installedSize, c.installed) << c.id;
    }
}

TEST_F (CatalogueSizesTest, TheRealServiceGivesEachPackagesSizesAndTheyMatchWhatItServes)
{
    vlm::LocalServiceProcess service;
    MemoryCredentialStore credentials;
    controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.baseUrl(), credentials));
    auto& hub = *controller;

    hub.signIn ("demo@velmora.example", "velmora-demo");
    // Signing in runs in the background, so the wait also covers the catalogue's arrival and the
    // end of every task.
    ASSERT_TRUE (waitUntil ([&] { return hub.signedIn.load() && hub.activeTasks.load() == 0 && ! hub.getProducts().isEmpty(); }, 30000));

    const auto quilon = productWithId (hub, "quilon");
    EXPECT_GT (quilon.downloadSize, 0);
    EXPECT_GT (quilon.installedSize, 0);
    EXPECT_TRUE (vlm::SizeText::sizesLine (quilon.downloadSize, quilon.installedSize).startsWith (juce::String::fromUTF8 ("Téléchargement : ")));

    // The size the catalogue gives is the one of the package the download information names.
    Api api (service.baseUrl(), Api::defaultHttp());
    // This client is separate from the controller's and needs its own sign-in.
    ASSERT_TRUE (api.signIn ("demo@velmora.example", "velmora-demo").ok());
    const auto info = api.get ("/v1/download/quilon/" + vlm::platformKey());
    ASSERT_TRUE (info.ok());
    EXPECT_EQ (static_cast<juce::int64> (info.json["size"]), quilon.downloadSize);
    hub.signOut();
    // The service is local to this body and is destroyed before TearDown runs, too early for the
    // reset there.
    controller.reset(); // before the service stops
}
