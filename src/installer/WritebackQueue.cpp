/*
 * Closes descriptors on one worker thread, in the order they were handed over. One condition
 * variable serves a producer waiting for room, the worker waiting for work and a caller waiting
 * for the end, so each change wakes all waiters.
 */
#include "installer/WritebackQueue.h"

#include <fcntl.h>
#include <unistd.h>

namespace vlm
{
namespace
{
    /** Open files waiting at most: far below the process's limit, enough to keep the thread busy. */
    constexpr size_t maxWaiting = 256;
} // namespace

WritebackQueue::WritebackQueue (bool writeback) : startWriteback (writeback)
{
    thread = std::thread ([this] { run(); });
}

WritebackQueue::~WritebackQueue()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void WritebackQueue::hand (int fd)
{
    std::unique_lock<std::mutex> held (lock);
    changed.wait (held, [this] { return waiting.size() < maxWaiting; });
    waiting.push_back (fd);
    changed.notify_all();
}

bool WritebackQueue::finish()
{
    std::unique_lock<std::mutex> held (lock);
    // An empty queue is not enough: the descriptor taken last is still being closed while busy is
    // set.
    changed.wait (held, [this] { return waiting.empty() && ! busy; });
    return ! failed;
}

void WritebackQueue::run()
{
    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        changed.wait (held, [this] { return stopping || ! waiting.empty(); });
        // Stopping ends the loop only once the queue is empty, so the destructor's join waits for
        // the remaining closes.
        if (waiting.empty())
            return;

        const int fd = waiting.front();
        waiting.pop_front();
        busy = true;
        held.unlock();
        changed.notify_all();

        if (startWriteback)
            ::sync_file_range (fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        const bool closed = ::close (fd) == 0;

        held.lock();
        busy = false;
        failed = failed || ! closed;
        changed.notify_all();
    }
}
} // namespace vlm
