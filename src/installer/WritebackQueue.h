#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vlm
{
//==============================================================================
/**
    Closes written files on a thread of its own, starting each one's writeback to the disk
    first: the unpacking thread hands a file over and goes on with the next entry while the
    kernel is asked to write this one out. With tens of thousands of small files, that asking
    costs as much as unpacking them.
*/
class WritebackQueue
{
public:
    /** Without writeback, files are only closed: for data that is copied elsewhere and
        removed, whose pages would otherwise be written to the disk for nothing. */
    explicit WritebackQueue (bool startWriteback = true);

    /** Closes whatever is still waiting. */
    ~WritebackQueue();

    /** Takes over an open file descriptor. Waits while too many are waiting already. */
    void hand (int fd);

    /** Waits until every file handed over is closed; false when one could not be. */
    bool finish();

private:
    void run();

    std::mutex lock;
    std::condition_variable changed;
    std::deque<int> waiting;
    const bool startWriteback;
    bool busy = false, stopping = false, failed = false;
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (WritebackQueue)
};
} // namespace vlm
