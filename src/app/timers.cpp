#include "app/timers.h"

namespace varnel {

UiTimer UiTimer::arm(Dispatcher& dispatcher, std::chrono::milliseconds delay,
                     std::function<void()> call) {
    UiTimer timer;
    timer.state_ = std::make_shared<std::atomic<int>>(kPending);
    dispatcher.post_after(delay, [state = timer.state_, call = std::move(call)] {
        int expected = kPending;
        if (state->compare_exchange_strong(expected, kStarted)) call();
    });
    return timer;
}

void UiTimer::cancel() {
    if (!state_) return;
    int expected = kPending;
    state_->compare_exchange_strong(expected, kCancelled);
}

bool UiTimer::pending() const { return state_ && state_->load() == kPending; }

}  // namespace varnel
