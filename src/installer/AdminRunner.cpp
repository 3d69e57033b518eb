#include "installer/AdminRunner.h"

#include "installer/AdminScope.h"
#include "installer/InstallFolders.h"
#include "installer/Installer.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ; // NOLINT(readability-redundant-declaration): not every libc header declares it

namespace
{
constexpr int adminTimeoutMs = 180000;
constexpr int pollIntervalMs = 50;

// Where the Debian package puts the helper and its polkit action (packaging/CMakeLists.txt):
// pkexec finds the action, and so its message, by the program's path.
const char* const helperPath = "/usr/libexec/vlm-vavezi/vlm-vavezi-admin";
const char* const actionPath = "/usr/share/polkit-1/actions/com.velmora.vavezi.admin.policy";

/** The commands running now, and whether new ones may start; shared by every thread. */
struct Running
{
    std::mutex lock;
    std::condition_variable changed;
    std::set<pid_t> processes;
    bool withdrawn = false;

    static Running& get()
    {
        static Running running;
        return running;
    }
};

/** The helper takes the list only when it is installed with its action, and when it would
    accept the list: it checks it against this same scope, for the same user. */
bool helperTakes (const AdminOperations& operations)
{
    const juce::File helper (helperPath);
    return helper.existsAsFile()
           && ::access (helperPath, X_OK) == 0
           && juce::File (actionPath).existsAsFile()
           && ! AdminRunner::helperArguments (operations).isEmpty()
           && AdminScope::forHome (AdminScope::homeOf (::getuid()), InstallFolders::environmentOfThisProcess()).check (operations).isEmpty();
}

/** What pkexec's exit status says of its dialog: 126 when it was dismissed or the password
    refused, 127 when it could not authorize at all (no agent to show a dialog); any other
    status but 0 is the command's own failure. */
AdminOutcome outcomeOfExitStatus (int status)
{
    switch (status)
    {
        case 0:
            return AdminOutcome::done;
        case 126:
            return AdminOutcome::dismissed;
        case 127:
            return AdminOutcome::noAgent;
        default:
            return AdminOutcome::failed;
    }
}

pid_t spawnInOwnGroup (const juce::StringArray& command)
{
    std::vector<std::string> texts;
    texts.reserve (static_cast<size_t> (command.size()));
    for (const auto& part : command)
        texts.push_back (part.toStdString());

    std::vector<char*> arguments;
    arguments.reserve (texts.size() + 1);
    for (auto& text : texts)
        arguments.push_back (text.data());
    arguments.push_back (nullptr);

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t files;
    posix_spawnattr_init (&attributes);
    posix_spawn_file_actions_init (&files);

    // Its own group, so that ending it ends what it started; the default signal handling
    // and no blocked signals, whatever this thread has; nothing to read or write.
    sigset_t none;
    sigset_t defaults;
    sigemptyset (&none);
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup (&attributes, 0);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    for (const int fd : { STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO })
        posix_spawn_file_actions_addopen (&files, fd, "/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);

    pid_t child = -1;
    if (::posix_spawnp (&child, arguments[0], &files, &attributes, arguments.data(), environ) != 0)
        child = -1;

    posix_spawn_file_actions_destroy (&files);
    posix_spawnattr_destroy (&attributes);
    return child;
}
} // namespace

AdminOutcome runAsAdmin (const AdminOperations& operations, const juce::String& prompt)
{
    return AdminRunner::run (operations, prompt);
}

AdminOutcome AdminRunner::run (const AdminOperations& operations, const juce::String&)
{
    return runCommand (commandFor (operations), adminTimeoutMs);
}

juce::StringArray AdminRunner::commandFor (const AdminOperations& operations)
{
    // pkexec shows the desktop's own password dialog. Its text comes from the polkit action
    // of the program it runs: ours for the helper, the system's generic one for /bin/sh.
    juce::StringArray command { "pkexec" };
    if (helperTakes (operations))
    {
        command.add (helperPath);
        command.addArray (helperArguments (operations));
    }
    else
    {
        command.addArray ({ "/bin/sh", "-c", operations.toScript() });
    }
    return command;
}

juce::StringArray AdminRunner::helperArguments (const AdminOperations& operations)
{
    juce::StringArray arguments;

    const auto cacheHome = InstallFolders::environmentOfThisProcess()[InstallFolders::cacheVariable];
    if (cacheHome.startsWithChar ('/'))
    {
        const auto cache = juce::File (cacheHome).getFullPathName();
        if (! AdminOperations::isPlainAbsolutePath (cache))
            return {};
        arguments.addArray ({ AdminScope::cacheOption, cache });
    }

    arguments.addArray (operations.toArguments());
    return arguments;
}

AdminOutcome AdminRunner::runCommand (const juce::StringArray& command, int timeoutMs)
{
    auto& running = Running::get();
    pid_t child = -1;
    {
        const std::lock_guard<std::mutex> held (running.lock);
        if (running.withdrawn || command.isEmpty())
            return AdminOutcome::failed;

        // Without pkexec there is nothing on this desktop that could ask for the password.
        if ((child = spawnInOwnGroup (command)) < 0)
            return AdminOutcome::noAgent;
        running.processes.insert (child);
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    int status = 0;
    pid_t waited = 0;

    // Reaped only under the lock, so withdrawAll never signals a number already given back.
    std::unique_lock<std::mutex> held (running.lock);
    for (;;)
    {
        waited = ::waitpid (child, &status, WNOHANG);
        if (waited == child || (waited < 0 && errno != EINTR))
            break;

        if (running.changed.wait_for (held, std::chrono::milliseconds (pollIntervalMs), [&] { return running.withdrawn; })
            || std::chrono::steady_clock::now() >= deadline)
            break;
    }
    running.processes.erase (child);

    if (waited == child)
        return WIFEXITED (status) ? outcomeOfExitStatus (WEXITSTATUS (status)) : AdminOutcome::failed;

    if (waited < 0)
        return AdminOutcome::failed; // reaped by someone else: nothing of it is left to end

    // What still runs with our rights ends now; what already runs as root (the helper, the
    // script) cannot be stopped from here, and is reaped whenever it ends.
    ::kill (-child, SIGKILL);
    ::kill (child, SIGKILL);
    std::thread ([child] {
        int ignored = 0;
        ::waitpid (child, &ignored, 0);
    }).detach();
    return AdminOutcome::failed;
}

void AdminRunner::withdrawAll()
{
    auto& running = Running::get();
    const std::lock_guard<std::mutex> held (running.lock);
    running.withdrawn = true;
    for (const auto process : running.processes)
        ::kill (-process, SIGKILL);
    running.changed.notify_all();
}

void AdminRunner::allowAgain()
{
    auto& running = Running::get();
    const std::lock_guard<std::mutex> held (running.lock);
    running.withdrawn = false;
}

int AdminRunner::runningCount()
{
    auto& running = Running::get();
    const std::lock_guard<std::mutex> held (running.lock);
    return static_cast<int> (running.processes.size());
}
