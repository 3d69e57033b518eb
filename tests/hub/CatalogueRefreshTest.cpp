#include "core/SupportFolder.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/StandInService.h"

#include <gtest/gtest.h>

namespace
{
std::string quilonAt (const char* version)
{
    return std::string (R"([{"id":"quilon","name":"Quilon","version":")") + version
           + R"(","platforms":["linux","mac"],"install":[{"path":"Quilon.vst3","to":"vst3"}]}])";
}
} // namespace

/** When an open window fetches the catalogue again. The service is a stand-in on loopback
    (the real one's entity tags are tested against it in ServiceContractTest), and the time
    between fetches is a clock the test moves. */
class CatalogueRefreshTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::unique_ptr<Controller> controller;

    void SetUp() override
    {
        service.setProducts (quilonAt ("1.2.0"));
        controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock()));
    }

    void TearDown() override
    {
        controller.reset();
        vlm::supportFolder().deleteRecursively();
    }

    bool settle()
    {
        return waitUntil ([this] { return controller->activeTasks.load() == 0; }, 30000);
    }

    void signIn()
    {
        controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (controller->signedIn.load()) << controller->notice();
    }

    /** Signs in and records quilon as installed at the catalogue's version. */
    void signInWithQuilonCurrent()
    {
        signIn();
        const auto quilon = productWithId (*controller, "quilon");
        ASSERT_EQ (quilon.version, "1.2.0");
        ASSERT_TRUE (recordInstalled (*controller, "quilon", quilon.version, tmp.root.getChildFile ("system/vst3/Quilon.vst3")));
        ASSERT_EQ (controller->installState (quilon), InstallState::installed);
    }

    InstallState quilonState() const { return controller->installState (productWithId (*controller, "quilon")); }

    int productRequests() const
    {
        int count = 0;
        for (const auto& target : service.requestTargets())
            count += target.rfind ("/v1/products", 0) == 0 ? 1 : 0;
        return count;
    }
};

TEST_F (CatalogueRefreshTest, VersionPublishedWhileTheWindowIsOpenIsOfferedAfterAnActivation)
{
    signInWithQuilonCurrent();
    service.setProducts (quilonAt ("1.3.0"));
    const Controller::RefreshIntervals intervals;

    // An activation soon after the last fetch leaves the catalogue alone.
    clock.advance (intervals.afterActivationMs - 1);
    controller->windowActivated();
    ASSERT_TRUE (settle());
    EXPECT_EQ (quilonState(), InstallState::installed);

    // Once the pause since the last fetch has passed, an activation fetches again.
    clock.advance (1);
    controller->windowActivated();
    EXPECT_TRUE (waitUntil ([this] { return quilonState() == InstallState::updateAvailable; }));
}

TEST_F (CatalogueRefreshTest, OpenWindowFetchesTheCatalogueAgainByItself)
{
    signInWithQuilonCurrent();
    service.setProducts (quilonAt ("1.3.0"));
    const auto fetched = productRequests();

    // The timer looks every tick; the whole period has to pass.
    clock.advance (Controller::RefreshIntervals().periodMs - 1);
    ASSERT_TRUE (broadcastsPass (*controller));
    ASSERT_TRUE (settle());
    EXPECT_EQ (quilonState(), InstallState::installed);
    EXPECT_EQ (productRequests(), fetched);

    clock.advance (1);
    EXPECT_TRUE (waitUntil ([this] { return quilonState() == InstallState::updateAvailable; }));
    EXPECT_EQ (productRequests(), fetched + 1);
}

TEST_F (CatalogueRefreshTest, UnchangedCatalogueIsAnswered304AndKeepsWhatIsShown)
{
    signIn();
    const auto products = controller->getProducts();
    const auto news = controller->getNews().size();
    const auto changes = controller->catalogueChangeCount();
    const auto cache = vlm::supportFolder().getChildFile ("catalog.cache.json");
    const auto cached = cache.getLastModificationTime();

    // Shown as offline since the last failure: a 304 is an answer, and clears it.
    controller->offline = true;
    controller->reloadCatalog();
    ASSERT_TRUE (settle());

    EXPECT_FALSE (controller->offline.load());
    EXPECT_EQ (controller->catalogueChangeCount(), changes); // nothing adopted: the answers were 304
    EXPECT_EQ (controller->getProducts().size(), products.size());
    EXPECT_EQ (controller->getNews().size(), news);
    EXPECT_EQ (cache.getLastModificationTime(), cached);
}
