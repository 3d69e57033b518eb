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

TEST_F (CatalogueRefreshTest, OpenWindowFetchesTheCatalogueAgainByItselfAtARandomPhaseThenEveryPeriodGiveOrTakeATenth)
{
    const auto period = Controller::RefreshIntervals().periodMs;
    signInWithQuilonCurrent();
    service.setProducts (quilonAt ("1.3.0"));
    const auto fetched = productRequests();

    // The first fetch after a start comes at a random point of one period.
    const auto due = controller->nextPlannedFetch();
    const auto firstPhase = due - clock.time();
    ASSERT_GT (firstPhase, 0);
    ASSERT_LE (firstPhase, period);

    // The timer looks every tick; nothing goes before that point.
    clock.advance (due - clock.time() - 1);
    ASSERT_TRUE (broadcastsPass (*controller));
    ASSERT_TRUE (settle());
    EXPECT_EQ (quilonState(), InstallState::installed);
    EXPECT_EQ (productRequests(), fetched);

    clock.advance (1);
    EXPECT_TRUE (waitUntil ([this] { return quilonState() == InstallState::updateAvailable; }));
    EXPECT_EQ (productRequests(), fetched + 1);

    // From then on, one period a tenth longer or shorter.
    ASSERT_TRUE (settle());
    const auto next = controller->nextPlannedFetch() - due;
    EXPECT_GE (next, period * 9 / 10);
    EXPECT_LE (next, period * 11 / 10);

    // Another start draws another phase.
    controller->signOut();
    signIn();
    EXPECT_NE (controller->nextPlannedFetch() - clock.time(), firstPhase);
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

TEST_F (CatalogueRefreshTest, WhileTheServiceFailsItIsAskedAgainWithinGrowingBoundsAndNeverBeforeItsRetryAfter)
{
    // The service behind a switch in the transport: up, down (no answer), or shedding load
    // with 503 and "Retry-After: 7".
    enum class Mode
    {
        up,
        down,
        shedding
    };
    auto mode = std::make_shared<std::atomic<Mode>> (Mode::up);
    auto asked = std::make_shared<std::atomic<int>> (0);
    Api::Transport transport = [mode, asked, http = Api::defaultHttp()] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token, const juce::String& tag) {
        ++*asked;
        switch (mode->load())
        {
            case Mode::down:
                return HttpResponse {};
            case Mode::shedding:
                return HttpResponse (503, R"({"error":{"code":"internal"}})", {}, "7");
            case Mode::up:
                break;
        }
        return http (method, url, body, token, tag);
    };
    controller.reset();
    controller = std::make_unique<Controller> (testEnvironment (tmp.root, service.base(), MemoryCredentialStore(), clock.clock(), std::move (transport)));
    signIn();

    // Each failed look plans the next within 2 s x 2^n; a 503's Retry-After adds its 7 s.
    *mode = Mode::down;
    controller->reloadCatalog();
    ASSERT_TRUE (settle());
    ASSERT_TRUE (controller->offline.load());

    struct Step
    {
        Mode service;
        juce::int64 atLeastMs, atMostMs;
    };
    const Step steps[] = {
        { Mode::down, 1, 2000 }, // what the failed reload planned
        { Mode::down, 1, 4000 },
        { Mode::shedding, 1, 8000 },
        { Mode::down, 7000, 7000 + 16000 },
    };
    for (const auto& step : steps)
    {
        const auto wait = controller->nextPlannedFetch() - clock.time();
        EXPECT_GE (wait, step.atLeastMs);
        EXPECT_LE (wait, step.atMostMs);

        *mode = step.service;
        const auto before = asked->load();
        clock.advance (wait - 1);
        ASSERT_TRUE (broadcastsPass (*controller));
        ASSERT_TRUE (settle());
        EXPECT_EQ (asked->load(), before) << "asked before its time";
        clock.advance (1);
        ASSERT_TRUE (waitUntil ([&] { return asked->load() > before; }));
        ASSERT_TRUE (settle());
        EXPECT_TRUE (controller->offline.load());
    }

    // Back: the next look finds it, and the period starts again at a random phase.
    *mode = Mode::up;
    clock.advance (controller->nextPlannedFetch() - clock.time());
    ASSERT_TRUE (waitUntil ([this] { return ! controller->offline.load(); }));
    ASSERT_TRUE (settle());
    EXPECT_LE (controller->nextPlannedFetch() - clock.time(), Controller::RefreshIntervals().periodMs);
    EXPECT_TRUE (controller->signedIn.load());
}
