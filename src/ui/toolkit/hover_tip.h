#pragma once
// `HoverTip`: a borderless, always-on-top window that takes no focus and shows a wrapped text
// near the pointer. Interface thread only.

#include <wx/popupwin.h>

namespace varnel::ui {

class Label;

// Where a tip of `size` goes for a pointer at `pointer` inside `area` (all in screen pixels):
// 16 px right of and below the pointer; left of the pointer (its right edge there) when it would
// cross the area's right edge, above it when it would cross the bottom; then moved inside.
wxPoint tip_position(const wxSize& size, const wxPoint& pointer, const wxRect& area);

// The work area of the monitor nearest to a screen point.
wxRect work_area_at(const wxPoint& point);

class HoverTip : public wxPopupWindow {
  public:
    explicit HoverTip(wxWindow* parent, const wxString& text = {});

    void set_text(const wxString& text);
    const wxString& text() const;
    // Places the tip for a pointer at this screen position and shows it.
    void show_at(const wxPoint& pointer);
    void move_to(const wxPoint& pointer);

  private:
    Label* label_;
};

}  // namespace varnel::ui
