#include "installer/AdminRunner.h"
#include "installer/Sha256.h"
#include "support/ControllerFixture.h"
#include "support/ZipBuilder.h"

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

/** A pkexec of our own first on the PATH, for as long as it lives: it stands in for the real
    one, whose dialog cannot appear here, and ends with the status it is given ("run" instead
    runs the command it is handed, with our own rights). */
struct StandInPkexec
{
    TempFolder folder;
    const juce::File program = folder.root.getChildFile ("bin/pkexec");
    const ScopedEnvironment path;

    explicit StandInPkexec (const juce::String& ending)
        : path ("PATH", (folder.root.getChildFile ("bin").getFullPathName() + ":" + juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin")).toRawUTF8())
    {
        program.getParentDirectory().createDirectory();
        program.replaceWithText ("#!/bin/sh\n" + (ending == "run" ? juce::String ("exec \"$@\"") : "exit " + ending) + "\n", false, false, "\n");
        program.setExecutePermission (true);
    }
};
} // namespace

TEST (AdminRunnerTest, ReportsTheCommandsExitStatus)
{
    // Read as pkexec's statuses: a dismissed dialog, no agent to show one, a failed step.
    const std::pair<juce::StringArray, AdminOutcome> cases[] = {
        { { "/bin/sh", "-c", "exit 0" }, AdminOutcome::done },
        { { "/bin/sh", "-c", "exit 126" }, AdminOutcome::dismissed },
        { { "/bin/sh", "-c", "exit 127" }, AdminOutcome::noAgent },
        { { "/bin/sh", "-c", "exit 1" }, AdminOutcome::failed },
        { { "/bin/sh", "-c", "exit 2" }, AdminOutcome::failed },
        { { "/bin/sh", "-c", "kill -9 $$" }, AdminOutcome::failed },
        { { "/nonexistent/program" }, AdminOutcome::noAgent },
        { {}, AdminOutcome::failed },
    };

    for (const auto& [command, expected] : cases)
        EXPECT_EQ (AdminRunner::runCommand (command, 30000), expected) << command.joinIntoString (" ");
}

TEST (AdminRunnerTest, TheInstallSaysWhyTheAdministratorStepPlacedNothing)
{
    TempFolder tmp;
    const auto paths = sandboxPaths (tmp.root);
    const auto system = tmp.root.getChildFile ("system");
    const auto plugin = paths.vst3.getChildFile ("Quilon.vst3/Quilon.so");

    // The real administrator step, through pkexec, for every folder below "system".
    const Installer installer (paths, nullptr, [&] (const juce::File& folder) { return ! (folder == system || folder.isAChildOf (system)); });
    juce::Array<Installer::Item> items;
    items.add ({ "Quilon.vst3", "vst3" });
    const auto install = [&] (const char* content) {
        const auto package = ZipBuilder().file ("Quilon.vst3/Quilon.so", content).writeTo (tmp.root.getChildFile (juce::String (content) + ".zip"));
        return installer.installFromFile ("quilon", content, package, vlm::sha256OfFile (package), items, [] (double, const juce::String&) {});
    };

    if (::geteuid() != 0)
        GTEST_SKIP() << "the shell script's chown needs root; CI runs as root";

    {
        const StandInPkexec pkexec ("run");
        ASSERT_EQ (install ("1.0"), "");
        ASSERT_EQ (plugin.loadFileAsString(), "1.0");
    }
    const auto registryText = paths.registry.loadFileAsString();

    const std::pair<const char*, const char*> cases[] = {
        { "126", "Installation annulée (mot de passe administrateur requis)." },
        { "127", "Aucune fenêtre de mot de passe administrateur n'est disponible sur ce bureau (agent polkit)." },
        { "1", "L'installation dans les dossiers du système a échoué." },
    };

    for (const auto& [status, message] : cases)
    {
        const StandInPkexec pkexec (status);
        EXPECT_EQ (install ("2.0"), juce::String::fromUTF8 (message)) << "pkexec exits with " << status;
        EXPECT_EQ (plugin.loadFileAsString(), "1.0") << "nothing is placed";
        EXPECT_EQ (paths.registry.loadFileAsString(), registryText);
    }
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
        outcome = AdminRunner::runCommand ({ "/bin/sh", "-c", script }, 600000) == AdminOutcome::done ? 1 : 0;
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
    EXPECT_EQ (AdminRunner::runCommand ({ "/bin/sh", "-c", "exit 0" }, 30000), AdminOutcome::failed);
    AdminRunner::allowAgain();
    EXPECT_EQ (AdminRunner::runCommand ({ "/bin/sh", "-c", "exit 0" }, 30000), AdminOutcome::done);
}

TEST (AdminRunnerTest, ACommandThatOutlivesItsTimeIsEnded)
{
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (AdminRunner::runCommand ({ "/bin/sh", "-c", "sleep 600" }, 300), AdminOutcome::failed);
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 30000u);
    EXPECT_EQ (AdminRunner::runningCount(), 0);
}
