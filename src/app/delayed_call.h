#pragma once
// A one-shot call on a background thread of its own after a delay, cancellable until it
// fires. Any thread may start, cancel or wait; the call runs on the call's thread. The thread
// is detached: it never keeps the program alive, and destroying the handle neither cancels
// nor waits.

#include <chrono>
#include <functional>
#include <memory>

namespace varnel {

class DelayedCall {
  public:
    DelayedCall(std::chrono::nanoseconds delay, std::function<void()> call);
    template <typename Rep, typename Period>
    DelayedCall(std::chrono::duration<Rep, Period> delay, std::function<void()> call)
        : DelayedCall(std::chrono::duration_cast<std::chrono::nanoseconds>(delay),
                      std::move(call)) {}

    // Starts the waiting thread (once). Throws std::system_error when no thread can be made.
    void start();
    // A call that has not begun never runs afterwards. True when this cancel stopped it.
    bool cancel();
    // Started, not cancelled, and not yet begun.
    bool is_pending() const;
    // Waits until the call has finished or can no longer run; false on time-out.
    bool wait(std::chrono::milliseconds timeout) const;

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace varnel
