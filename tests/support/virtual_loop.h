#pragma once
// An interface-thread loop on a clock of its own: time stands still until the test moves it,
// so timers of minutes or hours run in order without waiting. Calls may be posted from any
// thread; they run on the thread that calls advance / run_until.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "app/dispatcher.h"

namespace varnel::test {

class VirtualLoop : public Dispatcher {
  public:
    using Time = std::chrono::milliseconds;  // since the loop was made

    void post(std::function<void()> call) override { post_after({}, std::move(call)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        if (refuse_) throw std::runtime_error("event loop closed");
        queue_.emplace(std::pair(now_ + std::max(delay, Time{}), seq_++), std::move(call));
        cv_.notify_all();
    }

    // Moves the clock forward by `span`, running every call that falls due on the way in time
    // order (and those they post within the span).
    void advance(Time span) {
        Time until;
        {
            std::lock_guard lock(mutex_);
            until = now_ + span;
        }
        while (run_one(until)) {
        }
        std::lock_guard lock(mutex_);
        now_ = std::max(now_, until);
    }
    // Runs the calls due now.
    void run_ready() { advance(Time{}); }

    // Runs due calls and waits in real time for calls posted by workers until `done` holds or
    // `real_timeout` passes; the clock does not move. True when `done` held.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds real_timeout) {
        auto give_up = std::chrono::steady_clock::now() + real_timeout;
        for (;;) {
            run_ready();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= give_up) return false;
            // Short waits: `done` may turn true without a post (a worker's side effect).
            std::unique_lock lock(mutex_);
            if (!due_locked(now_))
                cv_.wait_until(lock, std::min(give_up, std::chrono::steady_clock::now() +
                                                           std::chrono::milliseconds(10)));
        }
    }

    Time now() const {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // The time of the next queued call, or nothing.
    std::optional<Time> next_due() const {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return std::nullopt;
        return queue_.begin()->first.first;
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
    bool due_locked(Time until) const {
        return !queue_.empty() && queue_.begin()->first.first <= until;
    }
    bool run_one(Time until) {
        std::function<void()> call;
        {
            std::lock_guard lock(mutex_);
            if (!due_locked(until)) return false;
            now_ = std::max(now_, queue_.begin()->first.first);
            call = std::move(queue_.begin()->second);
            queue_.erase(queue_.begin());
        }
        call();
        return true;
    }

    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::pair<Time, unsigned long long>, std::function<void()>> queue_;
    unsigned long long seq_ = 0;
    Time now_{0};
    bool refuse_ = false;
};

}  // namespace varnel::test
