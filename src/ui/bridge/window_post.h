#pragma once
// Posts bound to a window: a call posted through a WindowPost runs on the interface thread only
// while its window exists, so a late result never touches a destroyed widget. For windows that
// can close before their results arrive (pages being rebuilt, the overview window); a
// controller that outlives its windows uses its LifeToken (app/life_token.h) instead.
//
//     post_.post([this, rows] { show(rows); });   // post_ is a member, made with `this`
//
// The window counts as gone once it is destroyed or waits for its delayed destruction
// (wxWindow::Destroy on a top-level window). Make a WindowPost on the interface thread; post and
// bind may then be called from any thread, and copies may be posted anywhere.

#include <wx/window.h>
// wx/weakref.h needs the window's declaration and <type_traits> before it.
#include <wx/weakref.h>
#include <type_traits>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "app/dispatcher.h"

namespace varnel::ui {

class WindowPost {
  public:
    // Interface thread. `dispatcher` defaults to the program's (ui/bridge/wx_dispatcher.h).
    explicit WindowPost(wxWindow* window);
    WindowPost(wxWindow* window, Dispatcher& dispatcher);

    // Wraps `call` so that it does nothing once the window is gone. The wrapper must run on the
    // interface thread.
    template <typename F>
    std::function<void()> bind(F call) const {
        return [window = window_, call = std::move(call)]() mutable {
            if (present(*window)) call();
        };
    }
    template <typename F>
    void post(F call) const {
        dispatcher_->post(bind(std::move(call)));
    }
    template <typename F>
    void post_after(std::chrono::milliseconds delay, F call) const {
        dispatcher_->post_after(delay, bind(std::move(call)));
    }

    // Interface thread: whether the window still exists and is not waiting to be destroyed.
    bool window_present() const { return present(*window_); }

  private:
    using Ref = const wxWeakRef<wxWindow>;
    static bool present(Ref& window);

    // The weak reference itself is touched only on the interface thread: workers copy the
    // shared pointer, and its deleter hands the last release back to the interface thread.
    std::shared_ptr<Ref> window_;
    Dispatcher* dispatcher_;
};

}  // namespace varnel::ui
