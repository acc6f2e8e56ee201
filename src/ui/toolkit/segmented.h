#pragma once
// `SegmentedSelector`: a row of mutually exclusive segments (the flavour tabs of the sync page,
// the section switch of the column chooser). Choosing a segment calls the command with its
// text. Interface thread only.

#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/theme.h"

namespace varnel::ui {

struct SegmentedStyle {
    double size = 13;
    int height = 32;   // at scaling 1
    int padding = 14;  // text padding left and right of each segment
    double radius = 8;
    std::string selected = std::string(SELECTED);
    std::string selected_hover = "#3b6478";
    std::string unselected = std::string(PANEL);
    std::string unselected_hover = std::string(HOVER);
    std::string background = std::string(BORDER);
    std::string foreground = std::string(FG);
};

class SegmentedSelector : public wxWindow {
  public:
    SegmentedSelector(wxWindow* parent, std::vector<wxString> values, SegmentedStyle style = {},
                      std::function<void(const wxString&)> command = {});

    const wxString& value() const { return values_[static_cast<size_t>(selected_)]; }
    int selection() const { return selected_; }
    // Selects by text without calling the command; unknown texts are ignored.
    void set_value(const wxString& value);
    // Selects as a click does.
    void choose(int index);
    // The segment under a point of the window, or -1.
    int segment_at(const wxPoint& point) const;
    wxRect segment_rect(int index) const;

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);
    std::vector<int> segment_widths() const;

    std::vector<wxString> values_;
    SegmentedStyle style_;
    std::function<void(const wxString&)> command_;
    int selected_ = 0;
    int hovered_ = -1;
};

}  // namespace varnel::ui
