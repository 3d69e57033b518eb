#include "core/Settings.h"
#include "support/ControllerFixture.h"
#include "support/HoldingService.h"

#include <gtest/gtest.h>

#include <thread>

// A controller without a service unless a test gives it one: the stand-in answers nothing,
// in memory, and the credentials are kept in memory too.
namespace
{
HubEnvironment withoutService (const TempFolder& tmp, HubEnvironment::Clock clock = nullptr)
{
    return testEnvironment (tmp.root, unreachableAddress, MemoryCredentialStore(), std::move (clock), unreachableService());
}
} // namespace

TEST (ControllerCoreTest, JobReadsCreateNothingAndSetJobCreatesTheEntry)
{
    const TempFolder tmp;
    Controller c (withoutService (tmp));

    const auto j = c.job ("quilon");
    EXPECT_FALSE (j.running);
    EXPECT_EQ (j.progress, 0.0);
    EXPECT_TRUE (j.phase.isEmpty() && j.message.isEmpty());

    bool sawDefault = false;
    c.setJob ("quilon", [&] (Job& job) {
        sawDefault = ! job.running && job.phase.isEmpty();
        job.message = "x";
    });
    EXPECT_TRUE (sawDefault);
    EXPECT_EQ (c.job ("quilon").message, "x");
}

TEST (ControllerCoreTest, TasksAreCountedFromTheMomentTheyAreQueued)
{
    const TempFolder tmp;
    Controller c (withoutService (tmp));

    juce::WaitableEvent release (true);
    c.run ([&] { release.wait (5000); });
    EXPECT_EQ (c.activeTasks.load(), 1);

    release.signal();
    EXPECT_TRUE (waitUntil ([&] { return c.activeTasks.load() == 0; }));
}

TEST (ControllerCoreTest, QueuedTasksNeverRunOnceTheControllerIsDestroyed)
{
    const TempFolder tmp;
    std::atomic<int> finished { 0 };
    std::atomic<bool> lateTaskRan { false };

    {
        Controller c (withoutService (tmp));
        std::atomic<int> started { 0 };

        for (int i = 0; i < 3; ++i) // occupy the three threads of the request lane
            c.run ([&] {
                ++started;
                // Still running when the destructor begins, whatever the machine's load.
                while (! c.isClosing())
                    std::this_thread::yield();
                ++finished;
            });
        c.run ([&] { lateTaskRan = true; });
        ASSERT_TRUE (waitUntil ([&] { return started.load() == 3; }));
    }

    EXPECT_EQ (finished.load(), 3); // running tasks were waited for
    EXPECT_FALSE (lateTaskRan.load());
}

TEST (ControllerCoreTest, NoticeLineAndPlatform)
{
    const TempFolder tmp;
    Controller c (withoutService (tmp));

    EXPECT_EQ (c.notice(), "");
    c.setNotice ("hello");
    EXPECT_EQ (c.notice(), "hello");
#if JUCE_LINUX
    EXPECT_EQ (Controller::platform(), "linux");
#endif
}

TEST (ControllerCoreTest, ServiceAddressComesFromTheEnvironment)
{
    const TempFolder tmp;
    {
        const ScopedEnvironment env ("VLM_API", "");
        Controller c (Installer (sandboxPaths (tmp.root)));
        EXPECT_EQ (c.serviceAddress(), vlm::settings::defaultServiceAddress);
        EXPECT_TRUE (c.serviceAddress().startsWith ("https://"));
    }
    {
        const ScopedEnvironment env ("VLM_API", "http://127.0.0.1:9/base");
        Controller c (Installer (sandboxPaths (tmp.root)));
        EXPECT_EQ (c.serviceAddress(), "http://127.0.0.1:9/base");
    }
}

TEST (ControllerCoreTest, BroadcastsAChangeFourTimesASecond)
{
    const TempFolder tmp;
    Controller c (withoutService (tmp));

    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;

    // The start's own changes (the cache, the registry) are broadcast at once; once they are
    // out, nothing is marked and the broadcasts keep their pace.
    EXPECT_TRUE (waitUntil ([&] { return c.catalogueChangeCount() > 0 && c.installedChangeCount() > 0; }));
    c.addChangeListener (&counter);
    EXPECT_TRUE (waitUntil ([&] { return counter.count >= 1; }));

    // A busy machine may deliver late, never early: four broadcasts take at least three periods.
    const auto started = juce::Time::getMillisecondCounter();
    counter.count = 0;
    EXPECT_TRUE (waitUntil ([&] { return counter.count >= 4; }));
    c.removeChangeListener (&counter);

    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 3u * 250u - 20u);
}

TEST (ControllerCoreTest, UninstallRunsAsAJobAndASecondPressQueuesNothing)
{
    // Three installs held at the service fill the installs lane, so the uninstall waits in
    // its queue for the test to look.
    HoldingService service;

    const TempFolder tmp;
    const auto paths = sandboxPaths (tmp.root);
    Controller c { testEnvironment (tmp.root, service.base(), MemoryCredentialStore()) };

    const auto placed = paths.vst3.getChildFile ("Quilon.vst3");
    ASSERT_TRUE (placed.getChildFile ("x").create());
    ASSERT_TRUE (recordInstalled (c, "quilon", "1.0", placed));

    for (const auto* id : { "a", "b", "c" })
    {
        Product held;
        held.id = id;
        c.install (held);
    }

    Product quilon;
    quilon.id = "quilon";
    quilon.onMac = true;
    c.uninstall (quilon);

    const auto job = c.job ("quilon");
    EXPECT_TRUE (job.running);
    EXPECT_EQ (job.phase, juce::String::fromUTF8 ("Désinstallation"));

    c.uninstall (quilon);
    EXPECT_EQ (c.activeTasks.load(), 4);

    service.release();
    ASSERT_TRUE (waitUntil ([&] { return c.activeTasks.load() == 0; }));
    EXPECT_FALSE (c.job ("quilon").running);
    EXPECT_EQ (c.job ("quilon").message, "");
    EXPECT_EQ (c.installedVersion (quilon), "");
    EXPECT_FALSE (placed.exists());
}

TEST (ControllerCoreTest, AClosingControllerOutwaitsATaskPastItsDeadlinesBeforeItsPartsGo)
{
    const TempFolder tmp;

    // The credential store lives as long as the session that holds it: it tells when the
    // controller's parts are gone.
    auto token = std::make_shared<int> (0);
    const std::weak_ptr<int> partsAlive = token;
    Session::CredentialStore store;
    store.save = [token] (const juce::String&, const juce::String&) { return true; };
    store.load = [token] (const juce::String&) { return juce::String(); };
    store.remove = [token] (const juce::String&) {};
    token.reset();

    auto c = std::make_unique<Controller> (HubEnvironment (unreachableAddress, unreachableService(), store, Installer (sandboxPaths (tmp.root)), nullptr));
    store = {};
    ASSERT_FALSE (partsAlive.expired());
    c->setLongestCloseWait (0); // every deadline has passed as soon as the close begins

    juce::WaitableEvent started { true };
    std::atomic<bool> partsWentWhileRunning { false }, ended { false };
    c->run ([&started, &partsWentWhileRunning, &ended, &partsAlive, raw = c.get()] {
        started.signal();
        while (! raw->isClosing())
            std::this_thread::yield();

        // Runs on well past the deadlines, as a slow request would, watching for the parts to go.
        const auto until = juce::Time::getMillisecondCounter() + 500;
        while (! partsAlive.expired() && juce::Time::getMillisecondCounter() < until)
            std::this_thread::yield();
        partsWentWhileRunning = partsAlive.expired();
        ended = true;
    });
    ASSERT_TRUE (started.wait (30000));

    c.reset();
    EXPECT_TRUE (ended.load());
    EXPECT_FALSE (partsWentWhileRunning.load());
    EXPECT_TRUE (partsAlive.expired());
}
