#include "ui/ExternalOpener.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
/** Starts the program found on PATH with one argument, its standard streams on /dev/null and
    none of this process's other files open in it. Returns its id, or -1 when it could not
    start (for instance because no such program is installed). */
pid_t spawnOpener (const char* program, const juce::String& target)
{
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init (&files);
    posix_spawn_file_actions_addopen (&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&files, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np (&files, 3);
#endif

    // The browser it starts should see the signals as a freshly started program does.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t none, defaults;
    sigemptyset (&none);
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const auto argument = target.toStdString();
    char* const arguments[] = { const_cast<char*> (program), const_cast<char*> (argument.c_str()), nullptr };

    pid_t pid = -1;
    if (posix_spawnp (&pid, program, &files, &attributes, arguments, environ) != 0)
        pid = -1;

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&files);
    return pid;
}

/** Waits for the child and tells whether it ended normally with status 0. */
bool reap (pid_t pid)
{
    int status = 0;
    while (waitpid (pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;

    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
}
} // namespace

const char* ExternalOpener::openerProgram() noexcept
{
#if JUCE_MAC
    return "open";
#else
    return "xdg-open";
#endif
}

void ExternalOpener::open (const juce::String& target, Outcome outcome)
{
    const auto pid = spawnOpener (openerProgram(), target);

    // The opener may wait for the browser it starts, for as long as that runs: the wait is on
    // a thread of its own that nothing joins, and the object is asked for only on the message
    // thread, where it is destroyed too.
    std::thread ([pid, self = juce::WeakReference<ExternalOpener> (this), outcome = std::move (outcome)]() mutable {
        const bool opened = pid > 0 && reap (pid);

        juce::MessageManager::callAsync ([self, outcome = std::move (outcome), opened] {
            if (self != nullptr && outcome != nullptr)
                outcome (opened);
        });
    }).detach();
}
