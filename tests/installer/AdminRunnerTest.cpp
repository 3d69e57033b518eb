#include "installer/AdminRunner.h"
#include "support/ControllerFixture.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace
{
/** True while the process runs (a zombie, waiting to be reaped, has ended). */
bool isRunning (int pid)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return stat.isNotEmpty() && stat.fromLastOccurrenceOf (")", false, false).trim()[0] != 'Z';
}
} // namespace

TEST (AdminRunnerTest, ReportsTheCommandsExitStatus)
{
    EXPECT_TRUE (AdminRunner::runCommand ({ "/bin/sh", "-c", "exit 0" }, 30000));
    EXPECT_FALSE (AdminRunner::runCommand ({ "/bin/sh", "-c", "exit 1" }, 30000));
    EXPECT_FALSE (AdminRunner::runCommand ({ "/nonexistent/program" }, 30000));
    EXPECT_FALSE (AdminRunner::runCommand ({}, 30000));
}

TEST (AdminRunnerTest, WithdrawingEndsTheWaitingCommandWithItsWholeGroup)
{
    TempFolder tmp;
    const auto pidFile = tmp.root.getChildFile ("sleeper");

    // A stand-in for pkexec waiting on its dialog, with a process of its own started.
    std::atomic<int> outcome { -1 };
    juce::WaitableEvent finished (true);
    std::thread runner ([&] {
        const auto script = "sleep 600 & echo $! > '" + pidFile.getFullPathName() + "'; wait";
        outcome = AdminRunner::runCommand ({ "/bin/sh", "-c", script }, 600000) ? 1 : 0;
        finished.signal();
    });

    ASSERT_TRUE (waitUntil ([&] { return pidFile.loadFileAsString().trim().getIntValue() > 0; }, 30000));
    const auto sleeper = pidFile.loadFileAsString().trim().getIntValue();
    EXPECT_EQ (AdminRunner::runningCount(), 1);

    AdminRunner::withdrawAll();

    EXPECT_TRUE (finished.wait (30000));
    runner.join();
    EXPECT_EQ (outcome.load(), 0);
    EXPECT_EQ (AdminRunner::runningCount(), 0);
    EXPECT_TRUE (waitUntil ([&] { return ! isRunning (sleeper); }, 30000)) << "the group goes with it";

    // Withdrawn, nothing more starts until it is allowed again.
    EXPECT_FALSE (AdminRunner::runCommand ({ "/bin/sh", "-c", "exit 0" }, 30000));
    AdminRunner::allowAgain();
    EXPECT_TRUE (AdminRunner::runCommand ({ "/bin/sh", "-c", "exit 0" }, 30000));
}

TEST (AdminRunnerTest, ACommandThatOutlivesItsTimeIsEnded)
{
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (AdminRunner::runCommand ({ "/bin/sh", "-c", "sleep 600" }, 300));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u);
    EXPECT_EQ (AdminRunner::runningCount(), 0);
}
