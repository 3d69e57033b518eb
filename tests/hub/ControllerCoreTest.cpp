/*
 * Drives a Controller directly, without the real service, to check its job table, its task lanes,
 * its settings and its change broadcasts. Work is queued on background threads and counted in
 * activeTasks, so the tests hold tasks with an event, a flag or a held service, look at the state
 * in between, then let go and wait for the count to return to zero. Each test keeps its sandbox
 * folder declared before the controller, so that the folder outlives it.
 */
#include "core/Settings.h"
#include "support/ControllerFixture.h"
#include "support/HoldingService.h"

#include <gtest/gtest.h>

TEST (ControllerCore, JobReadsCreateNothingAndSetJobCreatesTheEntry)
{
    const TempFolder tmp;
    Controller c (Installer (sandboxPaths (tmp.root)));

    // Reading an unknown product gives a default job; the callback below then finds the same
    // default state, so the read left nothing behind.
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

TEST (ControllerCore, TasksAreCountedFromTheMomentTheyAreQueued)
{
    const TempFolder tmp;
    Controller c (Installer (sandboxPaths (tmp.root)));

    // A manual-reset event stays signalled, so the task gets through even if it starts waiting
    // after the signal. The 5000 ms limit keeps a failed test from hanging.
    juce::WaitableEvent release (true);
    c.run ([&] { release.wait (5000); });
    // The count is 1 whether or not a thread has picked the task up yet, so waiting for zero
    // cannot succeed too early.
    EXPECT_EQ (c.activeTasks.load(), 1);

    release.signal();
    EXPECT_TRUE (waitUntil ([&] { return c.activeTasks.load() == 0; }));
}

TEST (ControllerCore, QueuedTasksNeverRunOnceTheControllerIsDestroyed)
{
    const TempFolder tmp;
    // Both are declared outside the inner block because they are read after the controller is
    // destroyed, and tasks may write to them until then.
    std::atomic<int> finished { 0 };
    std::atomic<bool> lateTaskRan { false };

    {
        Controller c (Installer (sandboxPaths (tmp.root)));
        std::atomic<int> started { 0 };

        for (int i = 0; i < 3; ++i) // occupy the three threads of the request lane
            c.run ([&] {
                ++started;
                // Still running when the destructor begins, whatever the machine's load.
                while (! c.isClosing())
                    juce::Thread::sleep (1);
                // Keeps the tasks going after closing has begun, so `finished` can reach 3 only if
                // the destructor waits for them.
                juce::Thread::sleep (50);
                ++finished;
            });
        c.run ([&] { lateTaskRan = true; });
        // All three must have started before the block ends; one still queued would be dropped by
        // the destructor and `finished` would stay below 3.
        ASSERT_TRUE (waitUntil ([&] { return started.load() == 3; }));
    }

    EXPECT_EQ (finished.load(), 3); // running tasks were waited for
    EXPECT_FALSE (lateTaskRan.load());
}

TEST (ControllerCore, NoticeLineAndPlatform)
{
    const TempFolder tmp;
    Controller c (Installer (sandboxPaths (tmp.root)));

    EXPECT_EQ (c.notice(), "");
    c.setNotice ("hello");
    EXPECT_EQ (c.notice(), "hello");
#if JUCE_LINUX
    EXPECT_EQ (Controller::platform(), "linux");
#endif
}

TEST (ControllerCore, ServiceAddressComesFromTheEnvironment)
{
    const TempFolder tmp;
    {
        const ScopedEnvironment env ("VLM_API", "");
        Controller c (Installer (sandboxPaths (tmp.root)));
        EXPECT_EQ (c.serviceAddress(), vlm::settings::defaultServiceAddress);
        EXPECT_TRUE (c.serviceAddress().startsWith ("https://"));
    }
    {
        // The variable is set before the controller is built, and the path after the port is kept
        // as given.
        const ScopedEnvironment env ("VLM_API", "http://127.0.0.1:9/base");
        Controller c (Installer (sandboxPaths (tmp.root)));
        EXPECT_EQ (c.serviceAddress(), "http://127.0.0.1:9/base");
    }
}

TEST (ControllerCore, BroadcastsAChangeFourTimesASecond)
{
    const TempFolder tmp;
    Controller c (Installer (sandboxPaths (tmp.root)));

    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;

    // The start's own changes (the cache, the registry) are broadcast at once; once they are
    // out, nothing is marked and the broadcasts keep their pace.
    EXPECT_TRUE (waitUntil ([&] { return c.catalogueChangeCount() > 0 && c.installedChangeCount() > 0; }));
    // Added only after the start's own changes, whose immediate broadcasts would make the measured
    // pace look too fast.
    c.addChangeListener (&counter);
    EXPECT_TRUE (waitUntil ([&] { return counter.count >= 1; }));

    // A busy machine may deliver late, never early: four broadcasts take at least three periods.
    const auto started = juce::Time::getMillisecondCounter();
    counter.count = 0;
    EXPECT_TRUE (waitUntil ([&] { return counter.count >= 4; }));
    // `counter` is destroyed before `c`, which would otherwise keep a pointer to a dead listener.
    c.removeChangeListener (&counter);

    // The first of the four may arrive right after the reset, which leaves three full periods: 750
    // ms, less 20 ms for the coarseness of the timers, makes 730 ms.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 3u * 250u - 20u);
}

TEST (ControllerCore, UninstallRunsAsAJobAndASecondPressQueuesNothing)
{
    // Three installs held at the service fill the installs lane, so the uninstall waits in
    // its queue for the test to look.
    HoldingService service;
    const ScopedEnvironment api ("VLM_API", service.base().c_str());

    const TempFolder tmp;
    const auto paths = sandboxPaths (tmp.root);
    Controller c { Installer (paths) };

    const auto placed = paths.vst3.getChildFile ("Quilon.vst3");
    // Creating a file inside makes the plug-in a folder, so the uninstall has to remove a whole
    // tree.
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
    // The job is marked as running when the uninstall is queued, not when a thread takes it up,
    // which is what lets the second press be recognised.
    EXPECT_TRUE (job.running);
    EXPECT_EQ (job.phase, juce::String::fromUTF8 ("Désinstallation"));

    c.uninstall (quilon);
    // Three held installs and one uninstall; a second queued uninstall would make it 5.
    EXPECT_EQ (c.activeTasks.load(), 4);

    service.release();
    ASSERT_TRUE (waitUntil ([&] { return c.activeTasks.load() == 0; }));
    EXPECT_FALSE (c.job ("quilon").running);
    EXPECT_EQ (c.job ("quilon").message, "");
    // The record must go together with the files, or the product would still count as installed.
    EXPECT_EQ (c.installedVersion (quilon), "");
    EXPECT_FALSE (placed.exists());
}
