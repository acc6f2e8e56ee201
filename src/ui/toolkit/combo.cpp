#include "ui/toolkit/combo.h"

#include <wx/dcbuffer.h>
#include <wx/popupwin.h>

#include <algorithm>
#include <memory>

#include "ui/toolkit/draw.h"
#include "ui/toolkit/pointer.h"

namespace varnel::ui {
namespace {

// The drop-down list: one row per entry, the hovered row highlighted.
class ComboList : public wxPopupTransientWindow {
  public:
    ComboList(BorderedComboBox* owner, const ComboStyle& style, std::function<void()> dismissed)
        : wxPopupTransientWindow(owner, wxBORDER_NONE),
          owner_(owner),
          style_(style),
          dismissed_(std::move(dismissed)) {
        canvas_ = new wxWindow(this, wxID_ANY);
        canvas_->SetBackgroundStyle(wxBG_STYLE_PAINT);
        canvas_->SetFont(font(style_.size));
        canvas_->Bind(wxEVT_PAINT, &ComboList::on_paint, this);
        canvas_->Bind(wxEVT_MOTION, [this](wxMouseEvent& e) {
            const int row = e.GetPosition().y / row_height();
            if (row != hovered_) {
                hovered_ = row;
                canvas_->Refresh();
            }
        });
        canvas_->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
            hovered_ = -1;
            canvas_->Refresh();
        });
        canvas_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
            const int row = e.GetPosition().y / row_height();
            const auto& values = owner_->values();
            if (row < 0 || row >= static_cast<int>(values.size())) return;
            const wxString chosen = values[static_cast<size_t>(row)];
            BorderedComboBox* owner = owner_;
            owner->close_list();  // this list is gone after this call returns
            owner->CallAfter([owner, chosen] { owner->choose(chosen); });
        });
        const int rows = std::max<int>(1, static_cast<int>(owner_->values().size()));
        const wxSize size(owner_->GetSize().x, rows * row_height() + 2);
        canvas_->SetSize(0, 0, size.x, size.y);
        SetClientSize(size);
    }

    int row_height() const { return scaled(28); }

  private:
    void OnDismiss() override {
        if (dismissed_) dismissed_();
    }

    void on_paint(wxPaintEvent&) {
        wxAutoBufferedPaintDC dc(canvas_);
        const wxSize size = canvas_->GetClientSize();
        dc.SetBackground(wxBrush(colour(style_.list_background)));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (!gc) return;
        gc->SetPen(wxPen(colour(style_.border), 1));
        gc->SetBrush(*wxTRANSPARENT_BRUSH);
        gc->DrawRectangle(0.5, 0.5, size.x - 1, size.y - 1);
        const auto& values = owner_->values();
        for (int i = 0; i < static_cast<int>(values.size()); ++i) {
            const double top = 1 + i * row_height();
            if (i == hovered_) {
                gc->SetPen(*wxTRANSPARENT_PEN);
                gc->SetBrush(wxBrush(colour(style_.list_hover)));
                gc->DrawRectangle(1, top, size.x - 2, row_height());
            }
            gc->SetFont(canvas_->GetFont(), colour(style_.foreground));
            double w = 0, h = 0;
            gc->GetTextExtent(values[static_cast<size_t>(i)], &w, &h);
            gc->DrawText(values[static_cast<size_t>(i)], scaled(10), top + (row_height() - h) / 2);
        }
    }

    BorderedComboBox* owner_;
    ComboStyle style_;
    std::function<void()> dismissed_;
    wxWindow* canvas_;
    int hovered_ = -1;
};

}  // namespace

ComboSeparator combo_separator(const ComboStyle& style, double factor) {
    const double inset = factor * std::max(1, style.border_width);
    return {factor * (style.width - style.height), inset, factor * style.height - inset,
            std::max(1.0, factor * style.border_width)};
}

BorderedComboBox::BorderedComboBox(wxWindow* parent, std::vector<wxString> values, ComboStyle style,
                                   std::function<void(const wxString&)> command)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      values_(std::move(values)),
      style_(std::move(style)),
      command_(std::move(command)) {
    if (!values_.empty()) value_ = values_.front();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font(style_.size));
    Bind(wxEVT_PAINT, &BorderedComboBox::on_paint, this);
    track_hover(this, hovered_);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        if (!IsEnabled()) return;
        if (popup_)
            close_list();
        else
            open_list();
    });
    SetSize(GetBestSize());
}

BorderedComboBox::~BorderedComboBox() {
    if (popup_) {
        popup_->Destroy();
        popup_ = nullptr;
    }
}

void BorderedComboBox::set_value(const wxString& value) {
    if (value == value_) return;
    value_ = value;
    Refresh();
}

void BorderedComboBox::set_values(std::vector<wxString> values) {
    if (values == values_) return;
    values_ = std::move(values);
    close_list();
}

void BorderedComboBox::open_list() {
    if (popup_) return;
    auto* list = new ComboList(this, style_, [this] { close_list(); });
    popup_ = list;
    const wxPoint below = ClientToScreen(wxPoint(0, GetClientSize().y + scaled(2)));
    list->Position(below, wxSize(0, 0));
    list->Popup();
}

void BorderedComboBox::close_list() {
    // Also reached from the list's own handlers: hide now, destroy at the next idle moment.
    if (!popup_) return;
    wxPopupTransientWindow* gone = popup_;
    popup_ = nullptr;
    if (gone->IsShown()) gone->Dismiss();
    CallAfter([gone] { gone->Destroy(); });
}

wxWindow* BorderedComboBox::list_window() const { return popup_; }

void BorderedComboBox::choose(const wxString& value) {
    set_value(value);
    wxCommandEvent event(wxEVT_COMBOBOX, GetId());
    event.SetEventObject(this);
    event.SetString(value);
    auto command = command_;
    ProcessWindowEvent(event);
    if (command) command(value);
}

wxSize BorderedComboBox::DoGetBestClientSize() const {
    return {scaled(style_.width), scaled(style_.height)};
}

void BorderedComboBox::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(backdrop(this)));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const double s = scaling();
    const wxSize size = GetClientSize();
    const wxColour border = colour(style_.border);
    const double bw = std::max(1.0, s * style_.border_width);
    const double radius = s * style_.radius;
    // The arrow section: the whole outline in the arrow colour, then the text section over it.
    fill_rounded(*gc, 0, 0, size.x, size.y, radius,
                 colour(hovered_ ? style_.arrow_hover : style_.arrow), border, bw);
    const double split = size.x - s * style_.height;  // the arrow square's left edge
    gc->SetPen(*wxTRANSPARENT_PEN);
    gc->SetBrush(wxBrush(colour(style_.fill)));
    wxGraphicsPath text_part = gc->CreatePath();
    const double r = std::max(0.0, radius - bw);
    text_part.MoveToPoint(split, bw);
    text_part.AddLineToPoint(bw + r, bw);
    text_part.AddArcToPoint(bw, bw, bw, bw + r, r);
    text_part.AddLineToPoint(bw, size.y - bw - r);
    text_part.AddArcToPoint(bw, size.y - bw, bw + r, size.y - bw, r);
    text_part.AddLineToPoint(split, size.y - bw);
    text_part.CloseSubpath();
    gc->FillPath(text_part);
    // The separating line, at x = s * (width - height), inset by the border width.
    const ComboSeparator sep = combo_separator(style_, s);
    const double line_x = size.x - s * style_.height;
    gc->SetPen(wxPen(border, static_cast<int>(std::lround(sep.width))));
    gc->StrokeLine(line_x, sep.top, line_x, size.y - sep.top);
    // The chevron in the middle of the square.
    const double cx = split + s * style_.height / 2, cy = size.y / 2.0, a = s * 4;
    gc->SetPen(wxPen(colour(style_.foreground), std::max(1, scaled(2))));
    wxGraphicsPath chevron = gc->CreatePath();
    chevron.MoveToPoint(cx - a, cy - a / 2);
    chevron.AddLineToPoint(cx, cy + a / 2);
    chevron.AddLineToPoint(cx + a, cy - a / 2);
    gc->StrokePath(chevron);
    // The text.
    gc->SetFont(GetFont(), colour(style_.foreground));
    double w = 0, h = 0;
    gc->GetTextExtent(value_, &w, &h);
    gc->Clip(0, 0, split - s * 4, size.y);
    gc->DrawText(value_, s * 10, (size.y - h) / 2);
}

}  // namespace varnel::ui
