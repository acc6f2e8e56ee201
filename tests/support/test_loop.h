#pragma once
// An interface-thread loop for tests: calls posted from any thread run on the thread that
// calls run_for / run_until, in due order.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

#include "app/dispatcher.h"

namespace varnel::test {

class TestLoop : public Dispatcher {
  public:
    using Clock = std::chrono::steady_clock;

    void post(std::function<void()> call) override { post_after({}, std::move(call)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        if (refuse_) throw std::runtime_error("event loop closed");
        queue_.emplace(Clock::now() + delay, std::move(call));
        cv_.notify_all();
    }

    // Runs due calls until `done` holds or `timeout` passes; true when `done` held.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        auto until = Clock::now() + timeout;
        for (;;) {
            if (done()) return true;
            std::unique_lock lock(mutex_);
            auto next = queue_.empty() ? until : std::min(until, queue_.begin()->first);
            cv_.wait_until(lock, std::min(next, Clock::now() + std::chrono::milliseconds(10)));
            if (!queue_.empty() && queue_.begin()->first <= Clock::now()) {
                auto call = std::move(queue_.begin()->second);
                queue_.erase(queue_.begin());
                lock.unlock();
                call();
                continue;
            }
            if (Clock::now() >= until) return done();
        }
    }
    void run_for(std::chrono::milliseconds time) {
        run_until([] { return false; }, time);
    }
    std::size_t queued() const {
        std::lock_guard lock(mutex_);
        return queue_.size();
    }
    void refuse(bool value) {
        std::lock_guard lock(mutex_);
        refuse_ = value;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::multimap<Clock::time_point, std::function<void()>> queue_;
    bool refuse_ = false;
};

}  // namespace varnel::test
