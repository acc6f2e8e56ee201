#pragma once
// Window chrome for the program's own borderless windows: dragging, minimising, activation,
// centring and rounded outlines, plus `ManagedToplevel`, the base of the message dialog and the
// character overview. Interface thread only.

#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <map>
#include <memory>

#include "ui/toolkit/idle_call.h"
#include "ui/toolkit/native.h"

namespace varnel::ui {

// The values a rounded region was last applied with; a region is only set again when one of
// them changes.
struct RegionKey {
    const void* handle = nullptr;
    int width = 0, height = 0, radius = 0;
    const void* content = nullptr;
    int content_width = 0, content_height = 0, content_radius = 0;
    bool operator==(const RegionKey&) const = default;
};

// Clips a window (and optionally a child `content`) to rounded corners, re-applied at idle after
// the window is shown or resized, and only when handle, size, radius or content changed.
class RoundedClip {
  public:
    RoundedClip(wxWindow* widget, double radius, wxWindow* content = nullptr);
    ~RoundedClip();
    RoundedClip(const RoundedClip&) = delete;
    RoundedClip& operator=(const RoundedClip&) = delete;

    void apply_now();
    void close();
    // How many times a region was actually set (for checks that nothing is redone).
    int regions_set() const { return regions_set_; }

  private:
    void on_event(wxEvent& event);
    void apply();

    wxWindow* widget_;
    double radius_;
    wxWeakRef<wxWindow> content_;
    IdleCall pending_;
    RegionKey last_;
    bool closed_ = false;
    int regions_set_ = 0;
};

// Behaviour of a borderless top-level window that must still act as an application window.
// A window with a corner radius is created with wxBORDER_NONE | wxFRAME_SHAPED, and its own
// background colour shows wherever its children leave it uncovered.
class FramelessChrome {
  public:
    explicit FramelessChrome(wxTopLevelWindow* window, double corner_radius = 0);
    ~FramelessChrome();
    FramelessChrome(const FramelessChrome&) = delete;
    FramelessChrome& operator=(const FramelessChrome&) = delete;

    // A child clipped together with the window (the overview's outline frame).
    void set_corner_content(wxWindow* content);

    void schedule_apply();
    void apply();
    // Makes `widget` a drag handle of the window; its other handlers keep running.
    void bind_drag(wxWindow* widget);
    // Activates the window unless the program was started minimised or the window is not in
    // its normal state (hidden, minimised or maximised).
    void activate_startup(bool started_minimised);
    void activate();
    // Centres the window on the work area of its monitor.
    void center();
    void minimize();
    void detach();

    bool detached() const { return detached_; }
    bool dragging() const { return dragging_; }
    int regions_set() const { return regions_set_; }
    wxTopLevelWindow* window() const { return window_.get(); }

  private:
    void on_show(wxShowEvent& event);
    void on_size(wxSizeEvent& event);
    void apply_round_region();

    wxWeakRef<wxTopLevelWindow> window_;
    double radius_;
    wxWeakRef<wxWindow> content_;
    std::unique_ptr<native::NativeClientFrame> client_frame_;
    IdleCall pending_;
    RegionKey last_;
    bool detached_ = false;
    bool dragging_ = false;
    wxPoint drag_offset_;
    int regions_set_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Marks a top-level window borderless before it is first shown (the main window's header).
inline void configure_borderless_root(wxTopLevelWindow* window) {
    native::configure_borderless_root(window);
}

// Centres a window over another, or on the screen when `over` is null or hidden; negative
// coordinates become 0.
void center_over(wxWindow* window, wxWindow* over);

// A top-level frame of this program. It owns its timed callbacks, so destroying it cancels
// every one still pending, and it can run modally while timers and posted calls elsewhere keep
// running.
class ManagedToplevel : public wxFrame {
  public:
    ManagedToplevel(wxWindow* parent, const wxString& title, long style,
                    const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    ~ManagedToplevel() override;

    // Calls `call` once after `delay_ms`; returns an id for cancel().
    int call_later(int delay_ms, std::function<void()> call);
    void cancel(int id);
    void cancel_all();
    // Cancels every pending callback before the window goes.
    bool Destroy() override;
    size_t pending_calls() const { return timers_.size(); }

    // Shows the window modally: the other top-level windows take no input until end_modal();
    // the call returns after end_modal().
    void run_modal();
    void end_modal();
    bool is_modal() const { return modal_loop_ != nullptr; }

  private:
    std::map<int, std::unique_ptr<wxTimer>> timers_;
    int next_timer_ = 1;
    wxEventLoopBase* modal_loop_ = nullptr;
};

}  // namespace varnel::ui
