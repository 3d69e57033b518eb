#include "hub/WorkLane.h"

WorkLane::WorkLane (int threads, std::atomic<int>& sharedCounter)
    : counter (sharedCounter),
      pool (threads)
{
}

WorkLane::~WorkLane()
{
    close (longestCloseMs);
}

void WorkLane::run (std::function<void()> task)
{
    // Checked and queued under one lock: a task either is in the pool before close() takes
    // the lock, and is dropped or waited for there, or is refused.
    const std::lock_guard<std::mutex> held (queueLock);
    if (closed)
        return;

    ++counter;
    pool.addJob ([this, task = std::move (task)] {
        task();
        --counter;
    });
}

void WorkLane::runQuietly (std::function<void()> task)
{
    const std::lock_guard<std::mutex> held (queueLock);
    if (! closed)
        pool.addJob (std::move (task));
}

void WorkLane::stopQueueing()
{
    {
        const std::lock_guard<std::mutex> held (queueLock);
        closed = true;
    }

    pool.removeAllJobs (false, 0);
}

bool WorkLane::close (int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> held (queueLock);
        closed = true;
    }

    return pool.removeAllJobs (true, timeoutMs);
}
