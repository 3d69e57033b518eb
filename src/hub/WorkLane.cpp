/*
 * Feeds tasks to a thread pool until the lane closes, keeping a shared count of those run()
 * queued.
 */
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
    if (closed)
        return;

    // Counted before queueing, so a waiting task already shows.
    ++counter;
    pool.addJob ([this, task = std::move (task)] {
        task();
        --counter;
    });
}

void WorkLane::runQuietly (std::function<void()> task)
{
    if (! closed)
        pool.addJob (std::move (task));
}

bool WorkLane::close (int timeoutMs)
{
    closed = true;
    return pool.removeAllJobs (true, timeoutMs);
}
