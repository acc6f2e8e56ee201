#pragma once
// One deferred call per owner, run at the next idle moment of the interface thread. Scheduling
// again while one is pending does nothing; cancel() and the owner's destruction drop it.
// Interface thread only.

#include <wx/window.h>

#include <functional>
#include <memory>

namespace varnel::ui {

class IdleCall {
  public:
    explicit IdleCall(std::function<void()> call) : call_(std::move(call)) {}
    ~IdleCall() { cancel(); }
    IdleCall(const IdleCall&) = delete;
    IdleCall& operator=(const IdleCall&) = delete;

    // Queues the call on `host`'s event queue unless one is pending.
    void schedule(wxWindow* host) {
        if (token_ || !host) return;
        token_ = std::make_shared<bool>(true);
        std::weak_ptr<bool> weak = token_;
        host->CallAfter([this, weak] {
            if (weak.expired()) return;
            token_.reset();
            call_();
        });
    }
    bool pending() const { return token_ != nullptr; }
    void cancel() { token_.reset(); }

  private:
    std::function<void()> call_;
    std::shared_ptr<bool> token_;
};

}  // namespace varnel::ui
