/*
 * Checks that lowering a thread's priority raises its own nice value and leaves the starting
 * thread's unchanged.
 */
#include "core/ThreadPriority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace
{
int niceOfThisThread()
{
    // Linux keeps a nice value per thread, and PRIO_PROCESS accepts a thread id.
    return ::getpriority (PRIO_PROCESS, static_cast<id_t> (::gettid()));
}
} // namespace

TEST (ThreadPriorityTest, LowersTheCallingThreadAlone)
{
    const auto before = niceOfThisThread();
    int lowered = before;

    std::thread worker ([&lowered] {
        vlm::lowerCurrentThreadPriority();
        lowered = niceOfThisThread();
    });
    worker.join();

    EXPECT_GT (lowered, before);
    EXPECT_EQ (niceOfThisThread(), before); // the thread that started it keeps its own
}
