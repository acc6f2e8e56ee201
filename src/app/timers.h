#pragma once
// Calls armed on the interface thread through the dispatcher, cancellable until they run.
// Arm and cancel on any thread; the call runs on the interface thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "app/dispatcher.h"

namespace varnel {

class UiTimer {
  public:
    UiTimer() = default;  // an empty handle: nothing armed

    // Arms `call` to run on the interface thread after `delay`. Throws what the dispatcher
    // throws when it refuses (its window is gone); nothing is armed then.
    static UiTimer arm(Dispatcher& dispatcher, std::chrono::milliseconds delay,
                       std::function<void()> call);

    // The call never runs afterwards, unless it has already begun. Safe on an empty handle.
    void cancel();
    // Armed and neither run nor cancelled.
    bool pending() const;
    explicit operator bool() const { return static_cast<bool>(state_); }

  private:
    enum : int { kPending, kStarted, kCancelled };
    std::shared_ptr<std::atomic<int>> state_;
};

}  // namespace varnel
