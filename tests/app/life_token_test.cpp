#include "app/life_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace varnel {
namespace {

// An owner whose worker hands a result back as a bound call, the way controllers do.
struct Owner {
    explicit Owner(int* sink) : applied(sink) {}
    int* applied;
    LifeToken life;
    std::function<void()> result(int value) {
        return life.bind([this, value] { *applied += value; });
    }
};

TEST(LifeToken, BoundCallRunsWhileTheOwnerLivesAndIsDroppedAfterwards) {
    int applied = 0;
    std::vector<std::function<void()>> queue;
    auto owner = std::make_unique<Owner>(&applied);
    std::thread worker([&] { queue.push_back(owner->result(1)); });
    worker.join();
    queue.push_back(owner->result(10));

    queue[0]();
    EXPECT_EQ(applied, 1);
    owner.reset();  // the window closed before the second result ran
    queue[1]();
    EXPECT_EQ(applied, 1);
}

TEST(LifeToken, ResetEndsTheTokenEarlyAndCopiesOfABoundCallShareIt) {
    int runs = 0;
    LifeToken life;
    auto call = life.bind([&] { ++runs; });
    auto copy = call;
    copy();
    life.reset();
    call();
    copy();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(life.alive());
}

// A worker may still bind a result while the owner's destructor resets the token on the
// interface thread; whatever it binds after the reset is dropped.
TEST(LifeToken, AWorkerBindingDuringTheResetGetsDroppedCalls) {
    LifeToken life;
    std::atomic<bool> reset_done{false};
    std::vector<std::pair<bool, std::function<void()>>> bound;  // (bound after the reset, call)
    int late_runs = 0;
    std::thread worker([&] {
        for (int after_reset = 0; after_reset < 1000;) {
            const bool after = reset_done.load();
            after_reset += after;
            bound.emplace_back(after, life.bind([&late_runs, after] { late_runs += after; }));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    life.reset();
    reset_done = true;
    worker.join();
    for (auto& [after, call] : bound) call();
    EXPECT_EQ(late_runs, 0);
}

}  // namespace
}  // namespace varnel
