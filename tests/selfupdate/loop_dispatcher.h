#pragma once
// A dispatcher whose "interface thread" is the test's own: posted calls run inside run_until.

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "app/dispatcher.h"

namespace varnel::test {

class LoopDispatcher : public Dispatcher {
  public:
    void post(std::function<void()> call) override { post_after({}, std::move(call)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> call) override {
        std::lock_guard lock(mutex_);
        queue_.emplace(std::chrono::steady_clock::now() + delay, std::move(call));
    }
    // Runs due calls until `done()` holds (true) or `timeout` passed (false).
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        auto until = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::function<void()> call;
            {
                std::lock_guard lock(mutex_);
                if (!queue_.empty() && queue_.begin()->first <= std::chrono::steady_clock::now()) {
                    call = std::move(queue_.begin()->second);
                    queue_.erase(queue_.begin());
                }
            }
            if (call) {
                call();
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        return true;
    }

  private:
    std::mutex mutex_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> queue_;
};

}  // namespace varnel::test
