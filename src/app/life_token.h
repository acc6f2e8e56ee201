#pragma once
// Drops late calls once their owner is gone. An owner keeps a LifeToken as a member (declared
// last, so it dies first); `bind` wraps a call so that it does nothing after the owner's
// destruction. Meant for results that a worker posts through the dispatcher:
//
//     dispatcher_.post(life_.bind([this, r] { show(r); }));
//
// The token must be destroyed (or reset) on the thread that runs the bound calls (the
// interface thread). `bind` may be called from any thread, also while the owner's destructor
// resets the token; the bound calls may be copied and posted from any thread.

#include <memory>
#include <utility>

namespace varnel {

class LifeToken {
  public:
    LifeToken() : alive_(std::make_shared<char>()), weak_(alive_) {}
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;

    // `call` runs only while this token lives; afterwards the wrapper does nothing. The wrapper
    // passes its arguments on (an event handler's event, for one) and returns nothing.
    template <typename F>
    auto bind(F call) const {
        // weak_ is never written after construction, so copying it races with nothing.
        return [alive = weak_, call = std::move(call)](auto&&... args) mutable {
            if (alive.lock()) call(std::forward<decltype(args)>(args)...);
        };
    }

    // Ends the token early, e.g. at the start of an owner's destructor.
    void reset() { alive_.reset(); }
    bool alive() const { return static_cast<bool>(alive_); }

  private:
    std::shared_ptr<char> alive_;
    const std::weak_ptr<char> weak_;
};

}  // namespace varnel
