#include "ui/toolkit/segmented.h"

#include <wx/dcbuffer.h>

#include <memory>

#include "ui/toolkit/draw.h"

namespace varnel::ui {

SegmentedSelector::SegmentedSelector(wxWindow* parent, std::vector<wxString> values,
                                     SegmentedStyle style,
                                     std::function<void(const wxString&)> command)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      values_(std::move(values)),
      style_(std::move(style)),
      command_(std::move(command)) {
    if (values_.empty()) values_.push_back(wxString());
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font(style_.size));
    Bind(wxEVT_PAINT, &SegmentedSelector::on_paint, this);
    Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
        const int at = segment_at(e.GetPosition());
        if (at != hovered_) {
            hovered_ = at;
            Refresh();
        }
        e.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        hovered_ = -1;
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        const int at = segment_at(e.GetPosition());
        if (at >= 0 && IsEnabled()) CallAfter([this, at] { choose(at); });
    });
    SetSize(GetBestSize());
}

void SegmentedSelector::set_value(const wxString& value) {
    for (size_t i = 0; i < values_.size(); ++i) {
        if (values_[i] == value && static_cast<int>(i) != selected_) {
            selected_ = static_cast<int>(i);
            Refresh();
        }
    }
}

void SegmentedSelector::choose(int index) {
    if (index < 0 || index >= static_cast<int>(values_.size())) return;
    if (index != selected_) {
        selected_ = index;
        Refresh();
    }
    if (command_) {
        auto command = command_;
        command(values_[static_cast<size_t>(index)]);
    }
}

std::vector<int> SegmentedSelector::segment_widths() const {
    std::vector<int> widths;
    for (const auto& v : values_)
        widths.push_back(text_extent(GetFont(), v).x + 2 * scaled(style_.padding));
    // Spread extra width evenly when the window is wider than the texts need.
    int total = 2 * scaled(2);
    for (int w : widths) total += w;
    const int extra = GetClientSize().x - total;
    if (extra > 0 && !widths.empty()) {
        const int each = extra / static_cast<int>(widths.size());
        for (int& w : widths) w += each;
    }
    return widths;
}

wxRect SegmentedSelector::segment_rect(int index) const {
    const auto widths = segment_widths();
    const int inset = scaled(2);
    int x = inset;
    for (int i = 0; i < index && i < static_cast<int>(widths.size()); ++i)
        x += widths[static_cast<size_t>(i)];
    if (index < 0 || index >= static_cast<int>(widths.size())) return {};
    return {x, inset, widths[static_cast<size_t>(index)], GetClientSize().y - 2 * inset};
}

int SegmentedSelector::segment_at(const wxPoint& point) const {
    for (int i = 0; i < static_cast<int>(values_.size()); ++i)
        if (segment_rect(i).Contains(point)) return i;
    return -1;
}

wxSize SegmentedSelector::DoGetBestClientSize() const {
    int width = 2 * scaled(2);
    for (const auto& v : values_) width += text_extent(GetFont(), v).x + 2 * scaled(style_.padding);
    return {width, scaled(style_.height)};
}

void SegmentedSelector::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(backdrop(this)));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    const double radius = scaled(style_.radius);
    fill_rounded(*gc, 0, 0, size.x, size.y, radius, colour(style_.background));
    gc->SetFont(GetFont(), colour(style_.foreground));
    for (int i = 0; i < static_cast<int>(values_.size()); ++i) {
        const wxRect r = segment_rect(i);
        const bool selected = i == selected_, hovered = i == hovered_;
        const std::string& fill = selected
                                      ? (hovered ? style_.selected_hover : style_.selected)
                                      : (hovered ? style_.unselected_hover : style_.unselected);
        fill_rounded(*gc, r.x + 1, r.y, r.width - 2, r.height, std::max(0.0, radius - 2),
                     colour(fill));
        double w = 0, h = 0;
        const wxString& text = values_[static_cast<size_t>(i)];
        gc->GetTextExtent(text, &w, &h);
        gc->DrawText(text, r.x + (r.width - w) / 2, r.y + (r.height - h) / 2);
    }
}

}  // namespace varnel::ui
