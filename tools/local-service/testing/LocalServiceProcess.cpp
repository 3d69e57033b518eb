/*
 * Launches the service binary on three pipes, picks its address out of the first line it prints,
 * and ends it in stages. The constructor creates the data folder, spawns the child, starts a
 * reader thread and waits for that address. The reader splits both output streams into lines and
 * stores them under `lock`, signalling `changed`, on which the constructor and `waitForStderr`
 * wait. `pid` and `exited` have no lock because the reader does not touch them, so `running` and
 * `stop` belong on one thread.
 */
#include "LocalServiceProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VLM_LOCAL_SERVICE_BIN
#error "VLM_LOCAL_SERVICE_BIN must name the vlm-local-service binary"
#endif

extern char** environ;

namespace vlm
{

namespace
{
    // Owns both ends of a pipe, with -1 marking an end that is closed or handed over. The
    // destructor closes what is left, so an exception in the constructor below leaks no
    // descriptor, and a released end becomes the caller's to close.
    struct Pipe
    {
        int fds[2] = { -1, -1 };

        Pipe()
        {
            // O_CLOEXEC keeps these descriptors out of the spawned program; the dup2 copies made
            // for it lose the flag and survive. Otherwise the service would hold the write end of
            // its own standard input and see no end of input.
            if (::pipe2 (fds, O_CLOEXEC) != 0)
                throw std::runtime_error ("pipe2 failed");
        }

        ~Pipe()
        {
            closeRead();
            closeWrite();
        }

        int read() const { return fds[0]; }
        int write() const { return fds[1]; }
        void closeRead()
        {
            if (fds[0] >= 0)
                ::close (fds[0]);
            fds[0] = -1;
        }
        void closeWrite()
        {
            if (fds[1] >= 0)
                ::close (fds[1]);
            fds[1] = -1;
        }
        int releaseRead()
        {
            const int fd = fds[0];
            fds[0] = -1;
            return fd;
        }
        int releaseWrite()
        {
            const int fd = fds[1];
            fds[1] = -1;
            return fd;
        }
    };
} // namespace

std::string LocalServiceProcess::binaryPath()
{
    return VLM_LOCAL_SERVICE_BIN;
}

LocalServiceProcess::LocalServiceProcess (std::vector<std::string> extraArgs)
{
    // mkdtemp overwrites the six X characters in place, so this must be a writable string;
    // afterwards it holds the real path.
    std::string folderTemplate = (std::filesystem::temp_directory_path() / "vlm-local-service-XXXXXX").string();
    if (::mkdtemp (folderTemplate.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary data folder");
    dataFolder = folderTemplate;

    std::vector<std::string> args { binaryPath(), "--port", "0", "--data", dataFolder, "--pwhash-ops", "1", "--pwhash-mem-kib", "8", "--exit-on-stdin-eof" };
    args.insert (args.end(), extraArgs.begin(), extraArgs.end());

    // These pointers lead into the strings of `args`, so `args` must be complete before this loop
    // and stay unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    Pipe in, out, err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in.read(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, out.write(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, err.write(), STDERR_FILENO);

    // posix_spawn returns its error number instead of setting errno, hence strerror (rc) below.
    const int rc = ::posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (rc != 0)
    {
        pid = -1;
        std::filesystem::remove_all (dataFolder);
        throw std::runtime_error (std::string ("cannot start ") + argv[0] + ": " + std::strerror (rc));
    }

    // The parent drops its copies of the child's ends. With a write end still open here, the
    // reader would not see end of file when the service exits.
    in.closeRead();
    out.closeWrite();
    err.closeWrite();
    stdinFd = in.releaseWrite();
    // The thread takes over both read ends, and readOutput closes each at its end of stream.
    reader = std::thread ([this, outFd = out.releaseRead(), errFd = err.releaseRead()] { readOutput (outFd, errFd); });

    std::unique_lock<std::mutex> guard (lock);
    // A service that dies at once closes its output and ends this wait early, instead of using up
    // the 20 seconds.
    changed.wait_for (guard, std::chrono::seconds (20), [this] { return stdoutLineSeen || outputClosed; });
    const std::string line = firstStdoutLine;
    std::string diagnostics;
    for (auto& l : errLines)
        diagnostics += "\n  " + l;
    guard.unlock();

    const std::string prefix = "http://127.0.0.1:";
    if (line.compare (0, prefix.size(), prefix) != 0)
    {
        // The destructor does not run when a constructor throws, so the child, thread and folder
        // must be cleared here; destroying a joinable std::thread would terminate the test
        // program.
        stop();
        throw std::runtime_error ("vlm-local-service did not report its address" + diagnostics);
    }
    base = line;
    portNumber = std::atoi (line.c_str() + prefix.size());
}

LocalServiceProcess::~LocalServiceProcess()
{
    stop();
}

// Reads both streams in one poll loop, so that neither pipe can fill up and block the service
// while the other is being read. Text is kept per stream until its newline arrives, since one read
// may hold half a line or several.
void LocalServiceProcess::readOutput (int outFd, int errFd)
{
    std::string outPending, errPending;
    pollfd fds[2] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
    int open = 2;

    while (open > 0)
    {
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }

        for (int i = 0; i < 2; ++i)
        {
            // Tests for any event, not just POLLIN: a hang-up may come alone, and the read then
            // returns 0 and closes the stream. poll ignores negative descriptors, so a finished
            // stream stays in the array as -1.
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;

            char buffer[4096];
            const ssize_t got = ::read (fds[i].fd, buffer, sizeof (buffer));
            if (got <= 0)
            {
                if (got < 0 && errno == EINTR)
                    continue;
                ::close (fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }

            auto& pending = i == 0 ? outPending : errPending;
            pending.append (buffer, static_cast<size_t> (got));

            std::lock_guard<std::mutex> guard (lock);
            for (auto nl = pending.find ('\n'); nl != std::string::npos; nl = pending.find ('\n'))
            {
                std::string line = pending.substr (0, nl);
                pending.erase (0, nl + 1);
                if (i == 0 && ! stdoutLineSeen)
                {
                    firstStdoutLine = line;
                    stdoutLineSeen = true;
                }
                else if (i == 1)
                {
                    errLines.push_back (std::move (line));
                    errLineTaken.push_back (false);
                }
            }
            changed.notify_all();
        }
    }

    std::lock_guard<std::mutex> guard (lock);
    outputClosed = true;
    changed.notify_all();
}

bool LocalServiceProcess::running()
{
    // A child can be reaped only once, so `exited` records it and keeps later calls from waiting
    // on or signalling a process id that may have been reused.
    if (pid <= 0 || exited)
        return false;
    int status = 0;
    if (::waitpid (pid, &status, WNOHANG) == pid)
        exited = true;
    return ! exited;
}

std::vector<std::string> LocalServiceProcess::stderrLines()
{
    std::lock_guard<std::mutex> guard (lock);
    return errLines;
}

// The predicate does the search and marks the match as taken, all under the lock, so two calls
// with the same needle return two different lines. Closed output ends the wait early with an empty
// string.
std::string LocalServiceProcess::waitForStderr (const std::string& needle, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> guard (lock);
    std::string found;
    changed.wait_for (guard, timeout, [&] {
        for (size_t i = 0; i < errLines.size(); ++i)
        {
            if (! errLineTaken[i] && errLines[i].find (needle) != std::string::npos)
            {
                errLineTaken[i] = true;
                found = errLines[i];
                return true;
            }
        }
        return outputClosed;
    });
    return found;
}

// Each step checks whether it is still needed, so a repeated call does nothing. The process must
// be gone before the join, because the reader runs until both pipes close.
void LocalServiceProcess::stop()
{
    if (stdinFd >= 0)
    {
        ::close (stdinFd); // the service ends itself on end of input
        stdinFd = -1;
    }

    if (pid > 0 && ! exited)
    {
        auto waitFor = [this] (std::chrono::milliseconds limit) {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < deadline)
            {
                int status = 0;
                if (::waitpid (pid, &status, WNOHANG) == pid)
                    return true;
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
            }
            return false;
        };

        // Escalates from closed input (3 s) to SIGTERM (2 s) to SIGKILL, so a hung service holds a
        // test up for about five seconds.
        if (! waitFor (std::chrono::seconds (3)))
        {
            ::kill (pid, SIGTERM);
            if (! waitFor (std::chrono::seconds (2)))
            {
                ::kill (pid, SIGKILL);
                int status = 0;
                ::waitpid (pid, &status, 0);
            }
        }
        exited = true;
    }

    if (reader.joinable())
        reader.join();

    if (! dataFolder.empty())
    {
        std::error_code ec;
        std::filesystem::remove_all (dataFolder, ec);
        dataFolder.clear();
    }
}

} // namespace vlm
