#pragma once
// `AutoHidingScrollableFrame`: a vertically scrolling area whose themed scroll bar shows only
// while the content is taller than the visible part. Children go into content(), which should
// carry a sizer; call content_changed() after adding or removing children. Checks run once per
// idle moment however many changes came before. Interface thread only.

#include <wx/panel.h>

#include <string>

#include "ui/toolkit/idle_call.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

struct ScrollStyle {
    std::string fill = std::string(PANEL);
    std::string track = std::string(PANEL);
    std::string bar = std::string(BORDER);
    std::string bar_hover = std::string(SELECTED);
    int bar_width = 10;  // at scaling 1
    int wheel_step = 40;
};

class AutoHidingScrollableFrame : public wxPanel {
  public:
    AutoHidingScrollableFrame(wxWindow* parent, ScrollStyle style = {});
    ~AutoHidingScrollableFrame() override;

    wxPanel* content() const { return content_; }
    void content_changed();

    bool bar_shown() const;
    int scroll_offset() const { return offset_; }
    int content_height() const;
    int visible_height() const;
    void scroll_to(int offset);
    void scroll_by(int delta) { scroll_to(offset_ + delta); }
    // Runs the pending check now (it normally runs at the next idle moment).
    void check_now();
    bool check_pending() const { return check_.pending(); }
    int checks_run() const { return checks_run_; }

  private:
    friend class ScrollBar;
    void queue_check();
    void check();
    void place();
    void on_wheel(wxMouseEvent& event);

    ScrollStyle style_;
    wxWindow* viewport_;
    wxPanel* content_;
    class ScrollBar* bar_;
    int offset_ = 0;
    int checks_run_ = 0;
    IdleCall check_;
};

}  // namespace varnel::ui
