#include "app/delayed_call.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/log.h"

namespace varnel {

struct DelayedCall::State {
    enum class Phase { Created, Waiting, Running, Done, Cancelled };

    std::chrono::nanoseconds delay;
    std::function<void()> call;
    mutable std::mutex mutex;
    mutable std::condition_variable cv;
    Phase phase = Phase::Created;

    void run() {
        {
            std::unique_lock lock(mutex);
            auto until = std::chrono::steady_clock::now() + delay;
            cv.wait_until(lock, until, [&] { return phase != Phase::Waiting; });
            if (phase != Phase::Waiting) return;  // cancelled while waiting
            phase = Phase::Running;
        }
        try {
            call();
        } catch (const std::exception& e) {
            log::setup_logging().exception("后台任务异常", e);
        } catch (...) {
            log::setup_logging().exception("后台任务异常", std::current_exception());
        }
        std::function<void()> release;
        {
            std::lock_guard lock(mutex);
            release.swap(call);  // captured state is released outside the lock
            phase = Phase::Done;
        }
        cv.notify_all();
    }
};

DelayedCall::DelayedCall(std::chrono::nanoseconds delay, std::function<void()> call)
    : state_(std::make_shared<State>()) {
    state_->delay = delay;
    state_->call = std::move(call);
}

void DelayedCall::start() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->phase != State::Phase::Created) return;
        state_->phase = State::Phase::Waiting;
    }
    try {
        std::thread([state = state_] { state->run(); }).detach();
    } catch (...) {
        std::lock_guard lock(state_->mutex);
        state_->phase = State::Phase::Cancelled;
        throw;
    }
}

bool DelayedCall::cancel() {
    std::function<void()> release;
    bool stopped = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->phase == State::Phase::Created || state_->phase == State::Phase::Waiting) {
            state_->phase = State::Phase::Cancelled;
            release.swap(state_->call);
            stopped = true;
        }
    }
    state_->cv.notify_all();
    return stopped;
}

bool DelayedCall::is_pending() const {
    std::lock_guard lock(state_->mutex);
    return state_->phase == State::Phase::Waiting;
}

bool DelayedCall::wait(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->cv.wait_for(lock, timeout, [&] {
        return state_->phase == State::Phase::Done || state_->phase == State::Phase::Cancelled;
    });
}

}  // namespace varnel
