#pragma once
// How the core reaches the interface thread. The UI implements it with CallAfter; tests use a
// loop of their own. Any thread may post; posted calls run on the interface thread in order.

#include <chrono>
#include <functional>

namespace varnel {

class Dispatcher {
  public:
    virtual ~Dispatcher() = default;
    // Runs `call` on the interface thread as soon as it is free.
    virtual void post(std::function<void()> call) = 0;
    // Runs `call` on the interface thread after `delay`.
    virtual void post_after(std::chrono::milliseconds delay, std::function<void()> call) = 0;
};

}  // namespace varnel
