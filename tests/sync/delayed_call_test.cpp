// Delayed calls on their own threads, and interface-thread timers through the dispatcher.
#include "app/delayed_call.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/timers.h"
#include "support/test_loop.h"

namespace varnel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(DelayedCall, RunsOnceAfterItsDelayOnAnotherThread) {
    std::atomic<int> runs{0};
    std::atomic<bool> other_thread{false};
    auto caller = std::this_thread::get_id();
    auto started = Clock::now();
    Clock::time_point ran;
    DelayedCall call(150ms, [&] {
        ran = Clock::now();
        other_thread = std::this_thread::get_id() != caller;
        ++runs;
    });
    call.start();
    EXPECT_TRUE(call.is_pending());
    ASSERT_TRUE(call.wait(2000ms));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(other_thread);
    EXPECT_GE(ran - started, 150ms);
    EXPECT_FALSE(call.is_pending());
    EXPECT_FALSE(call.cancel());  // too late: it has run
}

TEST(DelayedCall, CancelledBeforeFiringNeverRuns) {
    std::atomic<int> runs{0};
    DelayedCall call(100ms, [&] { ++runs; });
    call.start();
    EXPECT_TRUE(call.cancel());
    EXPECT_TRUE(call.wait(100ms));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(runs, 0);

    DelayedCall never_started(0ms, [&] { ++runs; });
    EXPECT_TRUE(never_started.cancel());
    never_started.start();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(runs, 0);
}

TEST(DelayedCall, CancelDuringTheRunLetsItFinish) {
    std::atomic<bool> inside{false}, finished{false};
    DelayedCall call(0ms, [&] {
        inside = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    call.start();
    while (!inside) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(call.cancel());
    EXPECT_TRUE(call.wait(2000ms));
    EXPECT_TRUE(finished);
}

TEST(UiTimer, RunsOnTheLoopThreadUnlessCancelled) {
    test::TestLoop loop;
    int runs = 0;
    std::thread::id ran_on;
    UiTimer kept = UiTimer::arm(loop, 50ms, [&] {
        ++runs;
        ran_on = std::this_thread::get_id();
    });
    UiTimer dropped = UiTimer::arm(loop, 20ms, [&] { runs += 100; });
    EXPECT_TRUE(kept.pending());
    dropped.cancel();
    EXPECT_FALSE(dropped.pending());
    loop.run_for(200ms);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ran_on == std::this_thread::get_id());
    EXPECT_FALSE(kept.pending());

    UiTimer empty;
    empty.cancel();
    EXPECT_FALSE(empty.pending());
    loop.refuse(true);
    EXPECT_THROW(UiTimer::arm(loop, 1ms, [] {}), std::runtime_error);
}

}  // namespace
}  // namespace varnel
