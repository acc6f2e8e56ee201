#include "ui/toolkit/button.h"

#include <wx/dcbuffer.h>

#include <memory>

#include "ui/toolkit/draw.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

wxColour pick(const std::string& given, std::string_view fallback) {
    return colour(given.empty() ? std::string(fallback) : given);
}

}  // namespace

Button::Button(wxWindow* parent, const wxString& text, ButtonStyle style,
               std::function<void()> command)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      text_(text),
      style_(std::move(style)),
      command_(std::move(command)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(font(style_.size, style_.bold));
    set_primary(style_.primary);
    Bind(wxEVT_PAINT, &Button::on_paint, this);
    Bind(wxEVT_ENTER_WINDOW, [this](wxMouseEvent& e) {
        set_hovered(true);
        e.Skip();
    });
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
        set_hovered(false);
        pressed_ = false;
        e.Skip();
    });
    // GTK reports the second press of a quick pair as a double click only: it presses too.
    for (auto press : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK}) {
        Bind(press, [this](wxMouseEvent& e) {
            pressed_ = true;
            e.Skip();
        });
    }
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        const bool click = pressed_ && GetClientRect().Contains(e.GetPosition());
        pressed_ = false;
        e.Skip();
        // The command may destroy this button: run it after the mouse event is done with it.
        if (click && IsEnabled()) CallAfter([this] { invoke(); });
    });
    SetSize(GetBestSize());
}

void Button::set_primary(bool primary) {
    style_.primary = primary;
    fill_ = pick(style_.fill, primary ? ACCENT : PANEL);
    hover_ = pick(style_.hover, primary ? PRIMARY_HOVER : HOVER);
    foreground_ = pick(style_.foreground, primary ? PRIMARY_TEXT : FG);
    border_ = pick(style_.border, BORDER);
    border_width_ = style_.border_width >= 0 ? style_.border_width : (primary ? 0 : 1);
    Refresh();
}

void Button::set_hover_fill(const std::string& hover) {
    style_.hover = hover;
    hover_ = colour(hover);
    if (hovered_) Refresh();
}

Options Button::current_options() const {
    Options now;
    now.text = text_;
    now.foreground = hex(foreground_);
    now.fill = hex(fill_);
    now.border = border_width_ > 0 ? hex(border_) : std::string();
    now.state = IsThisEnabled() ? State::normal : State::disabled;
    return now;
}

void Button::configure(Options options) {
    if (options.foreground) options.foreground = color(*options.foreground);
    const Options change = changed_options(*this, std::move(options));
    if (change.empty()) return;
    if (change.foreground) foreground_ = colour(*change.foreground);
    if (change.fill) fill_ = colour(*change.fill);
    if (change.border) {
        // An empty border removes the outline; a colour gives at least a 1-pixel one.
        if (change.border->empty()) {
            border_width_ = 0;
        } else {
            border_ = colour(*change.border);
            if (border_width_ == 0) border_width_ = 1;
        }
    }
    if (change.state) Enable(*change.state == State::normal);
    if (change.text) {
        text_ = *change.text;
        InvalidateBestSize();
        if (GetParent() && GetParent()->GetSizer()) GetParent()->Layout();
    }
    Refresh();
}

bool Button::Enable(bool enable) {
    if (!enable) hovered_ = pressed_ = false;
    const bool changed = wxWindow::Enable(enable);
    if (changed) Refresh();
    return changed;
}

void Button::invoke() {
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    // The command may destroy this button (a dialog closing), so copy it first.
    auto command = command_;
    ProcessWindowEvent(event);
    if (command) command();
}

void Button::set_hovered(bool hovered) {
    if (hovered && !IsEnabled()) hovered = false;
    if (hovered == hovered_) return;
    hovered_ = hovered;
    Refresh();
}

wxSize Button::DoGetBestClientSize() const {
    const wxSize text = text_extent(GetFont(), text_);
    return {std::max(scaled(style_.width), text.x + scaled(24)), scaled(style_.height)};
}

void Button::on_paint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(backdrop(this)));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;
    const wxSize size = GetClientSize();
    const wxColour fill = (hovered_ || pressed_) && IsEnabled() ? hover_ : fill_;
    fill_rounded(*gc, 0, 0, size.x, size.y, scaled(style_.radius), fill, border_,
                 border_width_ > 0 ? std::max(1, scaled(border_width_)) : 0);
    gc->SetFont(GetFont(), IsEnabled() ? foreground_ : colour(MUTED));
    double w = 0, h = 0;
    gc->GetTextExtent(text_, &w, &h);
    const double x = style_.west ? scaled(12) : (size.x - w) / 2;
    gc->DrawText(text_, x, (size.y - h) / 2);
}

}  // namespace varnel::ui
