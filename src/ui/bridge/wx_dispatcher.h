#pragma once
// varnel::Dispatcher on the wxWidgets event loop: posted calls run through CallAfter, delayed
// ones through one-shot timers created on the interface thread. Any thread may post.

#include "app/dispatcher.h"

namespace varnel::ui {

class WxDispatcher final : public Dispatcher {
  public:
    void post(std::function<void()> call) override;
    void post_after(std::chrono::milliseconds delay, std::function<void()> call) override;
};

// The process-wide dispatcher of the tray program.
WxDispatcher& dispatcher();

}  // namespace varnel::ui
