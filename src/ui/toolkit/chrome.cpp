#include "ui/toolkit/chrome.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include <algorithm>

#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

// The region of a child within its window: its radius shrinks by its inset.
RegionKey region_key(wxWindow* window, double radius, double factor, wxWindow* content) {
    RegionKey key;
    key.handle = window->GetHandle();
    const wxSize size = window->GetSize();
    key.width = size.x;
    key.height = size.y;
    key.radius = round_half_even(radius * factor);
    if (content) {
        const wxPoint at = content->GetPosition();
        const wxSize csize = content->GetSize();
        key.content = content->GetHandle();
        key.content_width = csize.x;
        key.content_height = csize.y;
        key.content_radius = std::max(0, key.radius - std::min(at.x, at.y));
    }
    return key;
}

// Sets the regions of `key`; returns whether the window's region was set.
bool set_regions(wxWindow* window, wxWindow* content, const RegionKey& key) {
    if (!native::set_round_region(window, key.width, key.height, key.radius)) return false;
    if (content && key.content_width > 1 && key.content_height > 1)
        native::set_round_region(content, key.content_width, key.content_height,
                                 key.content_radius);
    return true;
}

}  // namespace

// ---- RoundedClip ----

RoundedClip::RoundedClip(wxWindow* widget, double radius, wxWindow* content)
    : widget_(widget), radius_(radius), content_(content), pending_([this] { apply(); }) {
    widget_->Bind(wxEVT_SHOW, &RoundedClip::on_event, this);
    widget_->Bind(wxEVT_SIZE, &RoundedClip::on_event, this);
    widget_->Bind(wxEVT_DESTROY, &RoundedClip::on_event, this);
}

RoundedClip::~RoundedClip() { close(); }

void RoundedClip::on_event(wxEvent& event) {
    event.Skip();
    if (event.GetEventObject() != widget_) return;  // a child's event
    if (event.GetEventType() == wxEVT_DESTROY) {
        close();
        return;
    }
    if (!closed_) pending_.schedule(widget_);
}

void RoundedClip::apply_now() {
    pending_.cancel();
    apply();
}

void RoundedClip::apply() {
    if (closed_) return;
    auto* top = dynamic_cast<wxTopLevelWindow*>(widget_);
    if (top && top->IsIconized()) return;
    const double factor = top ? top->GetDPIScaleFactor() / top->GetContentScaleFactor() : scaling();
    const RegionKey key = region_key(widget_, radius_, factor, content_.get());
    if (radius_ <= 0 || key.width <= 1 || key.height <= 1 || key == last_) return;
    if (set_regions(widget_, content_.get(), key)) {
        last_ = key;
        ++regions_set_;
    }
}

void RoundedClip::close() {
    if (closed_) return;
    closed_ = true;
    pending_.cancel();
    widget_->Unbind(wxEVT_SHOW, &RoundedClip::on_event, this);
    widget_->Unbind(wxEVT_SIZE, &RoundedClip::on_event, this);
    widget_->Unbind(wxEVT_DESTROY, &RoundedClip::on_event, this);
}

// ---- FramelessChrome ----

FramelessChrome::FramelessChrome(wxTopLevelWindow* window, double corner_radius)
    : window_(window), radius_(corner_radius), pending_([this] { apply(); }) {
    window->Bind(wxEVT_SHOW, &FramelessChrome::on_show, this);
    if (radius_ > 0) window->Bind(wxEVT_SIZE, &FramelessChrome::on_size, this);
    schedule_apply();
}

FramelessChrome::~FramelessChrome() { detach(); }

void FramelessChrome::set_corner_content(wxWindow* content) {
    content_ = content;
    schedule_apply();
}

void FramelessChrome::on_show(wxShowEvent& event) {
    event.Skip();
    if (event.GetEventObject() == window_.get() && event.IsShown()) schedule_apply();
}

void FramelessChrome::on_size(wxSizeEvent& event) {
    event.Skip();
    if (event.GetEventObject() == window_.get()) schedule_apply();
}

void FramelessChrome::schedule_apply() {
    if (detached_ || !window_) return;
    pending_.schedule(window_.get());
}

void FramelessChrome::apply() {
    pending_.cancel();
    if (detached_ || !window_) return;
    if (!client_frame_) client_frame_ = native::make_client_frame(window_.get());
    client_frame_->attach();
    native::apply_application_styles(window_.get());
    apply_round_region();
}

void FramelessChrome::apply_round_region() {
    wxTopLevelWindow* window = window_.get();
    if (radius_ <= 0 || window->IsIconized()) return;
    const double factor = window->GetDPIScaleFactor() / window->GetContentScaleFactor();
    const RegionKey key = region_key(window, radius_, factor, content_.get());
    if (key.width <= 1 || key.height <= 1 || key == last_) return;
    if (set_regions(window, content_.get(), key)) {
        last_ = key;
        ++regions_set_;
    }
}

void FramelessChrome::bind_drag(wxWindow* widget) {
    std::weak_ptr<bool> alive = alive_;
    widget->Bind(wxEVT_LEFT_DOWN, [this, alive, widget](wxMouseEvent& e) {
        e.Skip();
        if (alive.expired() || detached_ || !window_) return;
        drag_offset_ = wxGetMousePosition() - window_->GetPosition();
        dragging_ = true;
        if (!widget->HasCapture()) widget->CaptureMouse();
    });
    widget->Bind(wxEVT_MOTION, [this, alive](wxMouseEvent& e) {
        e.Skip();
        if (alive.expired() || !dragging_ || !e.LeftIsDown() || !window_) return;
        window_->Move(wxGetMousePosition() - drag_offset_);
    });
    auto finish = [this, alive, widget](wxMouseEvent& e) {
        e.Skip();
        if (alive.expired()) return;
        dragging_ = false;
        if (widget->HasCapture()) widget->ReleaseMouse();
    };
    widget->Bind(wxEVT_LEFT_UP, finish);
    widget->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this, alive](wxMouseCaptureLostEvent&) {
        if (!alive.expired()) dragging_ = false;
    });
}

void FramelessChrome::minimize() {
    dragging_ = false;
    if (window_) native::minimize(window_.get());
}

void FramelessChrome::activate_startup(bool started_minimised) {
    if (detached_ || !window_ || started_minimised) return;
    // Only a window in its normal state: not hidden (to the tray), minimised or maximised.
    if (!window_->IsShown() || window_->IsIconized() || window_->IsMaximized()) return;
    activate();
}

void FramelessChrome::activate() {
    if (detached_ || !window_) return;
    wxTopLevelWindow* window = window_.get();
    if (!window->IsShown()) window->Show();
    if (window->IsIconized()) window->Iconize(false);
    window->Layout();
    apply();
    window->Raise();
    native::bring_to_foreground(window);
    window->SetFocus();
}

void FramelessChrome::center() {
    if (!window_) return;
    wxTopLevelWindow* window = window_.get();
    window->Layout();
    int index = wxDisplay::GetFromWindow(window);
    if (index == wxNOT_FOUND) index = 0;
    const wxRect work = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    const wxSize size = window->GetSize();
    const int x = work.x + std::max(0, (work.width - size.x) / 2);
    const int y = work.y + std::max(0, (work.height - size.y) / 2);
    window->Move(x, y);
}

void FramelessChrome::detach() {
    if (detached_) return;
    detached_ = true;
    dragging_ = false;
    pending_.cancel();
    if (client_frame_) client_frame_->close(true);
    if (wxTopLevelWindow* window = window_.get()) {
        window->Unbind(wxEVT_SHOW, &FramelessChrome::on_show, this);
        if (radius_ > 0) window->Unbind(wxEVT_SIZE, &FramelessChrome::on_size, this);
    }
}

void center_over(wxWindow* window, wxWindow* over) {
    const wxSize size = window->GetSize();
    wxRect area;
    if (over && over->IsShown()) {
        area = over->GetScreenRect();
    } else {
        int index = over ? wxDisplay::GetFromWindow(over) : wxNOT_FOUND;
        if (index == wxNOT_FOUND) index = 0;
        area = wxDisplay(static_cast<unsigned>(index)).GetGeometry();
    }
    const int x = std::max(0, area.x + (area.width - size.x) / 2);
    const int y = std::max(0, area.y + (area.height - size.y) / 2);
    window->Move(x, y);
}

// ---- ManagedToplevel ----

ManagedToplevel::ManagedToplevel(wxWindow* parent, const wxString& title, long style,
                                 const wxPoint& position, const wxSize& size)
    : wxFrame(parent, wxID_ANY, title, position, size, style) {}

ManagedToplevel::~ManagedToplevel() {
    cancel_all();
    if (modal_loop_) modal_loop_->Exit();
}

int ManagedToplevel::call_later(int delay_ms, std::function<void()> call) {
    const int id = next_timer_++;
    auto timer = std::make_unique<wxTimer>();
    timer->Bind(wxEVT_TIMER, [this, id, call = std::move(call)](wxTimerEvent&) {
        if (auto found = timers_.find(id); found != timers_.end()) {
            // A timer may not be deleted inside its own handler: hand it to the idle cleanup.
            wxTheApp->ScheduleForDestruction(found->second.release());
            timers_.erase(found);
        }
        call();  // may destroy this window
    });
    timer->StartOnce(std::max(1, delay_ms));
    timers_[id] = std::move(timer);
    return id;
}

bool ManagedToplevel::Destroy() {
    cancel_all();
    return wxFrame::Destroy();
}

void ManagedToplevel::cancel_all() {
    for (auto& [id, timer] : timers_) timer->Stop();
    timers_.clear();
}

void ManagedToplevel::cancel(int id) {
    auto found = timers_.find(id);
    if (found == timers_.end()) return;
    found->second->Stop();
    timers_.erase(found);
}

void ManagedToplevel::run_modal() {
    if (modal_loop_) return;
    wxWindowDisabler disabler(this);
    Show();
    Raise();
    wxGUIEventLoop loop;
    modal_loop_ = &loop;
    wxWeakRef<ManagedToplevel> self(this);
    loop.Run();
    if (self) modal_loop_ = nullptr;  // else the window was destroyed while it waited
}

void ManagedToplevel::end_modal() {
    if (modal_loop_) modal_loop_->Exit();
}

}  // namespace varnel::ui
