#include "ui/toolkit/scroll_frame.h"

#include <wx/dcbuffer.h>
#include <wx/sizer.h>

#include <algorithm>
#include <memory>

#include "ui/toolkit/draw.h"

namespace varnel::ui {

// The themed bar: a track with a rounded thumb proportional to the visible part; dragging the
// thumb or clicking the track scrolls.
class ScrollBar : public wxWindow {
  public:
    ScrollBar(AutoHidingScrollableFrame* frame, const ScrollStyle& style)
        : wxWindow(frame, wxID_ANY), frame_(frame), style_(style) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &ScrollBar::on_paint, this);
        Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent&) { set_hover(true); });
        Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) { set_hover(false); });
        Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
            const wxRect thumb = thumb_rect();
            if (thumb.Contains(e.GetPosition())) {
                drag_from_ = e.GetPosition().y;
                drag_offset_ = frame_->offset_;
                CaptureMouse();
            } else {
                const int page = frame_->visible_height();
                frame_->scroll_by(e.GetPosition().y < thumb.y ? -page : page);
            }
        });
        Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            if (drag_from_ < 0 || !e.LeftIsDown()) return;
            const int track = GetClientSize().y - thumb_rect().height;
            const int range = frame_->content_height() - frame_->visible_height();
            if (track <= 0 || range <= 0) return;
            frame_->scroll_to(drag_offset_ + (e.GetPosition().y - drag_from_) * range / track);
        });
        Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) {
            drag_from_ = -1;
            if (HasCapture()) ReleaseMouse();
        });
        Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { drag_from_ = -1; });
        Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) { frame_->on_wheel(e); });
    }

    wxRect thumb_rect() const {
        const wxSize size = GetClientSize();
        const int total = std::max(1, frame_->content_height());
        const int visible = frame_->visible_height();
        const int h =
            std::clamp(size.y * visible / total, scaled(24), std::max(scaled(24), size.y));
        const int range = std::max(1, total - visible);
        const int y = (size.y - h) * std::clamp(frame_->offset_, 0, range) / range;
        return {0, y, size.x, h};
    }

  private:
    void set_hover(bool hover) {
        if (hover == hover_) return;
        hover_ = hover;
        Refresh();
    }

    void on_paint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(colour(style_.track)));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (!gc) return;
        const wxRect t = thumb_rect();
        const double inset = scaled(2);
        fill_rounded(*gc, inset, t.y + inset, t.width - 2 * inset, t.height - 2 * inset,
                     (t.width - 2 * inset) / 2.0, colour(hover_ ? style_.bar_hover : style_.bar));
    }

    AutoHidingScrollableFrame* frame_;
    ScrollStyle style_;
    bool hover_ = false;
    int drag_from_ = -1;
    int drag_offset_ = 0;
};

AutoHidingScrollableFrame::AutoHidingScrollableFrame(wxWindow* parent, ScrollStyle style)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL),
      style_(std::move(style)),
      check_([this] { check(); }) {
    SetBackgroundColour(colour(style_.fill));
    viewport_ = new wxWindow(this, wxID_ANY);
    viewport_->SetBackgroundColour(colour(style_.fill));
    content_ = new wxPanel(viewport_, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxBORDER_NONE | wxTAB_TRAVERSAL);
    content_->SetBackgroundColour(colour(style_.fill));
    bar_ = new ScrollBar(this, style_);
    bar_->Hide();  // hidden until the content overflows
    Bind(wxEVT_SIZE, [this](wxSizeEvent&) {
        place();
        queue_check();
    });
    content_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        queue_check();
    });
    viewport_->Bind(wxEVT_MOUSEWHEEL, &AutoHidingScrollableFrame::on_wheel, this);
    content_->Bind(wxEVT_MOUSEWHEEL, &AutoHidingScrollableFrame::on_wheel, this);
    Bind(wxEVT_MOUSEWHEEL, &AutoHidingScrollableFrame::on_wheel, this);
}

AutoHidingScrollableFrame::~AutoHidingScrollableFrame() { check_.cancel(); }

void AutoHidingScrollableFrame::content_changed() { queue_check(); }

void AutoHidingScrollableFrame::queue_check() {
    if (IsBeingDeleted()) return;
    check_.schedule(this);
}

bool AutoHidingScrollableFrame::bar_shown() const { return bar_->IsShown(); }

int AutoHidingScrollableFrame::content_height() const {
    if (wxSizer* sizer = content_->GetSizer()) return sizer->CalcMin().y;
    return content_->GetBestSize().y;
}

int AutoHidingScrollableFrame::visible_height() const { return viewport_->GetClientSize().y; }

void AutoHidingScrollableFrame::scroll_to(int offset) {
    const int range = std::max(0, content_height() - visible_height());
    offset = std::clamp(offset, 0, range);
    if (offset == offset_) return;
    offset_ = offset;
    place();
    bar_->Refresh();
    queue_check();
}

void AutoHidingScrollableFrame::on_wheel(wxMouseEvent& event) {
    if (!bar_shown()) return;
    const int notches = event.GetWheelRotation() / std::max(1, event.GetWheelDelta());
    scroll_by(-notches * scaled(style_.wheel_step));
}

void AutoHidingScrollableFrame::check_now() {
    check_.cancel();
    check();
}

void AutoHidingScrollableFrame::check() {
    ++checks_run_;
    const int overflow = content_height() - visible_height();
    if (overflow > 1 && !bar_->IsShown()) {
        bar_->Show();
    } else if (overflow <= 1 && bar_->IsShown()) {
        bar_->Hide();
        offset_ = 0;
    }
    place();
}

void AutoHidingScrollableFrame::place() {
    const wxSize size = GetClientSize();
    const int bar = bar_->IsShown() ? scaled(style_.bar_width) : 0;
    viewport_->SetSize(0, 0, std::max(0, size.x - bar), size.y);
    if (bar) bar_->SetSize(size.x - bar, 0, bar, size.y);
    const int width = viewport_->GetClientSize().x;
    const int height = std::max(content_height(), viewport_->GetClientSize().y);
    offset_ = std::clamp(offset_, 0, std::max(0, height - viewport_->GetClientSize().y));
    content_->SetSize(0, -offset_, width, height);
    content_->Layout();
    if (bar) bar_->Refresh();
}

}  // namespace varnel::ui
