#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace vlm
{

/** Runs the built vlm-local-service for a test: a fresh temporary data folder, a free port on
    127.0.0.1, its standard error collected line by line (confirmation and reset links appear
    there). The destructor stops the process, reaps it and removes the folder.

    Password hashing runs with libsodium's minimum cost ("--pwhash-ops 1 --pwhash-mem-kib 8")
    so tests stay fast; extra arguments come after those and may override them. The service
    also stops by itself when the test process goes away (its standard input closes). */
class LocalServiceProcess
{
public:
    /** Starts the service; throws std::runtime_error when it does not print its address in time. */
    explicit LocalServiceProcess (std::vector<std::string> extraArgs = {});
    ~LocalServiceProcess();

    LocalServiceProcess (const LocalServiceProcess&) = delete;
    LocalServiceProcess& operator= (const LocalServiceProcess&) = delete;

    /** "http://127.0.0.1:PORT", exactly as the service printed it. */
    const std::string& baseUrl() const noexcept { return base; }
    int port() const noexcept { return portNumber; }

    /** The service's process id, e.g. to look at its memory in /proc. */
    pid_t processId() const noexcept { return pid; }

    /** The service's data folder: catalogue.json, news.json, packages/ can be edited here. */
    const std::string& dataDir() const noexcept { return dataFolder; }

    /** True while the process has not exited. */
    bool running();

    /** Every complete line written to standard error so far. */
    std::vector<std::string> stderrLines();

    /** Waits for a line on standard error that contains `needle` and was not returned by an earlier
        call; returns it, or an empty string after the timeout. */
    std::string waitForStderr (const std::string& needle,
                               std::chrono::milliseconds timeout = std::chrono::seconds (5));

    /** Path of the service binary these tests run. */
    static std::string binaryPath();

private:
    void readOutput (int outFd, int errFd);
    void stop();

    pid_t pid = -1;
    int stdinFd = -1;
    std::string base;
    int portNumber = 0;
    std::string dataFolder;

    std::thread reader;
    std::mutex lock;
    std::condition_variable changed;
    std::string firstStdoutLine;
    bool stdoutLineSeen = false;
    bool outputClosed = false;
    std::vector<std::string> errLines;
    std::vector<bool> errLineTaken;
    bool exited = false;
};

} // namespace vlm
