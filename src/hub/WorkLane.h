#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

//==============================================================================
/**
    A few background threads of their own for one kind of work, so that slow work of another
    kind never waits in front of it: the hub keeps one lane for session and catalogue
    requests, one for credential-store writes and one for installs.

    Tasks start in the order they were queued, as many at once as the lane has threads.
    Counted tasks go into a counter that all lanes share, so the owner can tell when every
    kind of work has ended.
*/
class WorkLane
{
public:
    /** A lane of this many threads that counts its tasks in the given counter. */
    WorkLane (int threads, std::atomic<int>& sharedCounter);

    /** Closes the lane with the longest wait (see close). */
    ~WorkLane();

    /** Queues a task counted from this moment until it returns; nothing once closed. */
    void run (std::function<void()> task);

    /** Queues a task that is not counted (housekeeping the interface does not wait for). */
    void runQuietly (std::function<void()> task);

    /** From now on nothing queues, and the tasks that have not started are dropped; running
        ones go on. Returns at once. */
    void stopQueueing();

    /** From now on nothing queues; drops the tasks that have not started and waits up to
        the given time for running ones (untilTasksEnd: as long as they run). True when none
        is left running. */
    bool close (int timeoutMs);

    /** True once close() has begun. */
    bool isClosed() const noexcept { return closed; }

    /** The longest a lane waits for its running tasks when it closes. */
    static constexpr int longestCloseMs = 20000;

    /** A close that waits for the running tasks however long they take. */
    static constexpr int untilTasksEnd = -1;

private:
    std::atomic<int>& counter;
    std::mutex queueLock; // makes "not closed yet" and "queued" one step
    std::atomic<bool> closed { false };
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkLane)
};
