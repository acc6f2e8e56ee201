#pragma once
// Drops late calls once their owner is gone. An owner keeps a LifeToken as a member (declared
// last, so it dies first); `bind` wraps a call so that it does nothing after the owner's
// destruction. Meant for results that a worker posts through the dispatcher:
//
//     dispatcher_.post(life_.bind([this, r] { show(r); }));
//
// The token must be destroyed on the thread that runs the bound calls (the interface thread);
// the bound calls may be copied and posted from any thread.

#include <functional>
#include <memory>
#include <utility>

namespace varnel {

class LifeToken {
  public:
    LifeToken() : alive_(std::make_shared<char>()) {}
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;

    // `call` runs only while this token lives; afterwards the wrapper does nothing.
    template <typename F>
    std::function<void()> bind(F call) const {
        return [alive = std::weak_ptr<char>(alive_), call = std::move(call)]() mutable {
            if (alive.lock()) call();
        };
    }

    // Ends the token early, e.g. at the start of an owner's destructor.
    void reset() { alive_.reset(); }
    bool alive() const { return static_cast<bool>(alive_); }

  private:
    std::shared_ptr<char> alive_;
};

}  // namespace varnel
