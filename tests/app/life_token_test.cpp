#include "app/life_token.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnel
