#include "core/SupportFolder.h"
#include "core/Translations.h"
#include "service/DesktopNotifications.h"
#include "support/ControllerFixture.h"
#include "support/ManualClock.h"
#include "support/NotificationService.h"
#include "support/StandInService.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

// An install that ran for more than 30 s and ends while the window is not active is told
// through one desktop notification, sent over the real session bus (the test run's own) to
// a notification service the test registers there. The service stand-in and the clock are
// the test's: how long an install takes is the clock's to say.

namespace donenotice_test
{
/** The name the test's notifications carry: what other programs on the bus send is not theirs. */
const juce::String appName = "VLM Vavezi (DoneNoticeTest)";

/** A controller whose requests for download information the test can hold (and then have
    answered or refused), so that the clock moves while an install runs. */
class HeldInstalls
{
public:
    HeldInstalls (const juce::File& root, const StandInService& service, const ManualClock& clock, bool withNotifications)
    {
        Api::Transport transport = [this, real = Api::defaultHttp()] (const juce::String& method, const juce::String& url, const juce::String& body, const juce::String& token, const juce::String& tag) {
            if (url.contains ("/v1/download/"))
            {
                entered = true;
                released.wait (30000);
                if (refuse)
                    return HttpResponse (500, "{\"error\":{\"code\":\"internal\"}}"); // a failure, not a pause asked for
            }
            return real (method, url, body, token, tag);
        };

        auto world = testEnvironment (root, service.base(), MemoryCredentialStore(), clock.clock(), transport);
        if (withNotifications)
        {
            const auto desktop = std::make_shared<DesktopNotifications> (appName, "com.velmora.vavezi");
            world.notifier = [desktop] (const juce::String& text) { desktop->show (text); };
        }
        controller = std::make_unique<Controller> (std::move (world));
    }

    ~HeldInstalls() { released.signal(); }

    std::atomic<bool> entered { false }, refuse { false };
    juce::WaitableEvent released { true };
    std::unique_ptr<Controller> controller;
};

struct Case
{
    const char* what;
    bool windowActive;
    juce::int64 runsForMs;
    bool refused;
    bool cancelled;
    std::optional<juce::String> told; // nothing: no notification
};
} // namespace donenotice_test

class DoneNoticeTest : public ::testing::Test
{
protected:
    TempFolder tmp;
    StandInService service;
    ManualClock clock;
    std::unique_ptr<donenotice_test::HeldInstalls> hub;

    void SetUp() override
    {
        const auto zip = ZipBuilder().file ("Quilon.vst3/Contents/x86_64-linux/quilon.so", "plug-in").writeTo (tmp.root.getChildFile ("quilon.zip"));
        service.publish ("quilon", "Quilon", "1.3.0", zip, "Quilon.vst3");
    }

    void TearDown() override
    {
        hub.reset();
        vlm::supportFolder().deleteRecursively();
    }

    void startHub (bool withNotifications)
    {
        hub = std::make_unique<donenotice_test::HeldInstalls> (tmp.root, service, clock, withNotifications);
        hub->controller->signIn (StandInService::email, StandInService::password);
        ASSERT_TRUE (settle());
        ASSERT_TRUE (hub->controller->signedIn.load()) << hub->controller->notice();
    }

    bool settle()
    {
        auto& c = *hub->controller;
        return waitUntil ([&c] { return c.activeTasks.load() == 0 && ! c.job ("quilon").running; }, 30000);
    }

    /** Installs the product while the clock moves this far, and returns its outcome line. */
    juce::String install (const donenotice_test::Case& c)
    {
        auto& controller = *hub->controller;
        const auto quilon = productWithId (controller, "quilon");

        controller.windowActiveChanged (c.windowActive);
        hub->released.reset();
        hub->entered = false;
        hub->refuse = c.refused;

        controller.install (quilon);
        EXPECT_TRUE (waitUntil ([this] { return hub->entered.load(); }));
        clock.advance (c.runsForMs);
        if (c.cancelled)
            controller.cancel (quilon);
        hub->released.signal();

        EXPECT_TRUE (settle());
        return controller.job ("quilon").message;
    }
};

TEST_F (DoneNoticeTest, ALongInstallEndingWhileTheWindowIsInactiveIsToldOnceAndOnlyThen)
{
    const NotificationService desktop (donenotice_test::appName);
    ASSERT_TRUE (desktop.isRunning());
    startHub (true);

    const auto installed = "Quilon" + " est installé."_u;
    const auto failed = "Quilon" + " n'a pas pu être installé."_u;
    const donenotice_test::Case told { "control: long, inactive, installed", false, 30001, false, false, installed };

    const donenotice_test::Case cases[] {
        told,
        { "long, inactive, refused by the service", false, 31000, true, false, failed },
        { "long, but the window is active", true, 60000, false, false, std::nullopt },
        { "inactive, but exactly 30 s", false, 30000, false, false, std::nullopt },
        { "inactive, but short", false, 2000, true, false, std::nullopt },
        { "long, inactive, cancelled by the person", false, 60000, false, true, std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = desktop.received().size();
        const auto outcome = install (c);
        EXPECT_EQ (outcome.isEmpty(), ! c.refused && ! c.cancelled) << outcome;

        if (c.told.has_value())
        {
            ASSERT_TRUE (desktop.waitForCount (before + 1));
        }
        else
        {
            // Notifications go out in order: had this install sent one, it would arrive
            // before the control's.
            install (told);
            ASSERT_TRUE (desktop.waitForCount (before + 1));
        }

        const auto got = desktop.received();
        ASSERT_EQ (got.size(), before + 1);
        EXPECT_EQ (got.back().summary, c.told.value_or (installed));
        EXPECT_EQ (got.back().appName, donenotice_test::appName);
        EXPECT_EQ (got.back().icon, "com.velmora.vavezi");
    }
}

TEST_F (DoneNoticeTest, WithoutANotificationServiceNothingIsShownAndNothingFailsOrWaits)
{
    // Nobody holds the name on this bus: the call finds no service.
    startHub (true);

    const donenotice_test::Case longInactive { "long, inactive", false, 31000, false, false, std::nullopt };
    EXPECT_EQ (install (longInactive), "");
    EXPECT_EQ (hub->controller->installedVersion (productWithId (*hub->controller, "quilon")), "1.3.0");

    // A notification may still be on its way: closing the hub does not wait for it.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    hub.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0);
}

TEST_F (DoneNoticeTest, AServiceThatNeverAnswersHoldsUpNeitherTheJobNorClosing)
{
    const NotificationService hung (donenotice_test::appName, false);
    ASSERT_TRUE (hung.isRunning());
    startHub (true);

    const donenotice_test::Case longInactive { "long, inactive", false, 31000, false, false, std::nullopt };
    EXPECT_EQ (install (longInactive), "");
    ASSERT_TRUE (hung.waitForCount (1)); // the call is on its way, and stays unanswered

    // The call is given up at once: closing does not wait for its timeout.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    hub.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0);
}
