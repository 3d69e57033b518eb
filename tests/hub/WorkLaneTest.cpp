#include "hub/WorkLane.h"

#include <gtest/gtest.h>

#include <thread>

// The lane on its own, without a controller around it.

TEST (WorkLaneTest, NoTaskStartsOnceCloseHasReturnedHoweverCloseTheRaceWithItsQueueing)
{
    // Tasks queued from another thread at the very moment the lane closes: each is either
    // waited for by the close or refused, never started after it.
    constexpr int rounds = 400, tasksPerRound = 40;
    int lateStarts = 0;

    for (int round = 0; round < rounds; ++round)
    {
        std::atomic<int> counter { 0 }, started { 0 };
        WorkLane lane (2, counter);
        std::atomic<bool> go { false };

        std::thread queuer ([&] {
            while (! go)
                std::this_thread::yield();
            for (int i = 0; i < tasksPerRound; ++i)
                lane.run ([&started] { ++started; });
        });

        go = true;
        for (int spin = 0; spin < round % 50; ++spin)
            std::this_thread::yield();
        ASSERT_TRUE (lane.close (WorkLane::untilTasksEnd));
        const auto atClose = started.load();

        queuer.join();
        ASSERT_TRUE (lane.close (WorkLane::untilTasksEnd)); // lets anything that slipped in end
        lateStarts += started.load() - atClose;
    }

    EXPECT_EQ (lateStarts, 0);
}

TEST (WorkLaneTest, ACloseWithoutDeadlineWaitsForTheRunningTaskAndDropsTheQueuedOnes)
{
    std::atomic<int> counter { 0 };
    WorkLane lane (1, counter);
    juce::WaitableEvent running { true }, letGo { true };
    std::atomic<bool> firstEnded { false }, secondRan { false };

    lane.run ([&] {
        running.signal();
        letGo.wait (30000);
        firstEnded = true;
    });
    lane.run ([&] { secondRan = true; });
    ASSERT_TRUE (running.wait (30000));

    EXPECT_FALSE (lane.close (0)); // the deadline passed with the task running

    std::thread releaser ([&] { letGo.signal(); });
    EXPECT_TRUE (lane.close (WorkLane::untilTasksEnd));
    releaser.join();

    EXPECT_TRUE (firstEnded.load());
    EXPECT_FALSE (secondRan.load());

    lane.run ([&] { secondRan = true; });
    EXPECT_TRUE (lane.close (WorkLane::untilTasksEnd));
    EXPECT_FALSE (secondRan.load());
}
