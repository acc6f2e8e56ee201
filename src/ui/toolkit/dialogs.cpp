#include "ui/toolkit/dialogs.h"

#include <wx/clipbrd.h>
#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/thread.h>
#include <wx/weakref.h>

#include <cmath>

#include "app/log.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/scroll_frame.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {
namespace {

wxWeakRef<wxWindow>& main_window_ref() {
    static wxWeakRef<wxWindow> ref;
    return ref;
}

std::function<void(MessageDialog&)>& shown_hook() {
    static std::function<void(MessageDialog&)> hook;
    return hook;
}

std::string_view kind_colour(DialogKind kind) {
    switch (kind) {
        case DialogKind::error:
            return "red";
        case DialogKind::warning:
            return "orange";
        default:
            return "blue";
    }
}

// Moves the window while the first button is held on a handle.
void bind_move_handle(wxWindow* handle, wxWindow* window) {
    auto offset = std::make_shared<std::optional<wxPoint>>();
    handle->Bind(wxEVT_LEFT_DOWN, [handle, window, offset](wxMouseEvent& e) {
        e.Skip();
        *offset = wxGetMousePosition() - window->GetPosition();
        if (!handle->HasCapture()) handle->CaptureMouse();
    });
    handle->Bind(wxEVT_MOTION, [window, offset](wxMouseEvent& e) {
        e.Skip();
        if (*offset && e.LeftIsDown()) window->Move(wxGetMousePosition() - **offset);
    });
    handle->Bind(wxEVT_LEFT_UP, [handle, offset](wxMouseEvent& e) {
        e.Skip();
        offset->reset();
        if (handle->HasCapture()) handle->ReleaseMouse();
    });
    handle->Bind(wxEVT_MOUSE_CAPTURE_LOST, [offset](wxMouseCaptureLostEvent&) { offset->reset(); });
}

std::string first_value(const std::vector<DialogButton>& buttons) {
    return buttons.empty() ? std::string("ok") : buttons.front().value;
}

}  // namespace

void set_main_window(wxWindow* window) { main_window_ref() = window; }

wxWindow* main_window() { return main_window_ref().get(); }

void MessageDialog::set_shown_hook(std::function<void(MessageDialog&)> hook) {
    shown_hook() = std::move(hook);
}

MessageDialog::MessageDialog(wxWindow* owner, DialogKind kind, const wxString& title,
                             const wxString& text, const std::vector<DialogButton>& buttons,
                             const std::string& cancel_value, const std::string& default_value)
    : ManagedToplevel(owner, title.empty() ? u8("提示") : title,
                      wxBORDER_NONE | wxFRAME_SHAPED | wxFRAME_NO_TASKBAR |
                          (owner ? wxFRAME_FLOAT_ON_PARENT : 0)),
      kind_(kind),
      text_(text),
      cancel_(cancel_value),
      default_(default_value),
      result_(cancel_value) {
    SetBackgroundColour(colour(BORDER));
    // The body in BG, 1 pixel inside, so the window's colour shows as the outline.
    auto* body = new Card(this, std::string(BG), {}, 0, 11);
    body_ = body;
    body->SetWindowStyleFlag(body->GetWindowStyleFlag() | wxWANTS_CHARS);
    auto* frame_sizer = new wxBoxSizer(wxVERTICAL);
    frame_sizer->Add(body, 1, wxEXPAND | wxALL, 1);
    SetSizer(frame_sizer);

    auto* column = new wxBoxSizer(wxVERTICAL);
    body->SetSizer(column);

    // Header: title at the left, "×" at the right; the row and the title drag the dialog.
    auto* header = new wxPanel(body, wxID_ANY);
    header->SetBackgroundColour(colour(BG));
    header_ = header;
    auto* header_row = new wxBoxSizer(wxHORIZONTAL);
    LabelStyle title_style;
    title_style.size = 18;
    title_style.bold = true;
    title_style.foreground = color(kind_colour(kind));
    title_ = new Label(header, title.empty() ? u8("提示") : title, title_style);
    header_row->Add(title_, 0, wxALIGN_CENTER_VERTICAL);
    header_row->AddStretchSpacer();
    ButtonStyle close_style;
    close_style.width = 32;
    close_style.size = 18;
    close_style.fill = std::string(BG);
    close_style.hover = std::string(HOVER);
    close_style.foreground = std::string(MUTED);
    close_style.border_width = 0;
    close_ = new Button(header, u8("×"), close_style, [this] { cancel(); });
    header_row->Add(close_, 0, wxALIGN_CENTER_VERTICAL);
    header->SetSizer(header_row);
    column->AddSpacer(scaled(16));
    column->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(20));
    column->AddSpacer(scaled(10));
    bind_move_handle(header, this);
    bind_move_handle(title_, this);

    // The message: a rounded panel with a scrolling, wrapped text.
    auto* box = new Card(body, std::string(PANEL), std::string(BORDER), 1, 8);
    text_box_ = box;
    box->SetMinSize(wxSize(-1, scaled(140)));
    ScrollStyle scroll_style;
    text_view_ = new AutoHidingScrollableFrame(box, scroll_style);
    auto* box_sizer = new wxBoxSizer(wxVERTICAL);
    box_sizer->Add(text_view_, 1, wxEXPAND | wxALL, scaled(4));
    box->SetSizer(box_sizer);
    LabelStyle text_style;
    text_style.size = 14;
    text_style.background = std::string(PANEL);
    text_label_ = new Label(text_view_->content(), text, text_style);
    auto* text_sizer = new wxBoxSizer(wxVERTICAL);
    text_sizer->Add(text_label_, 0, wxALL, scaled(8));
    text_view_->content()->SetSizer(text_sizer);
    column->Add(box, 1, wxEXPAND | wxLEFT | wxRIGHT, scaled(20));
    column->AddSpacer(scaled(16));

    // Actions at the right end, in table order; the default is primary.
    auto* actions = new wxBoxSizer(wxHORIZONTAL);
    actions->AddStretchSpacer();
    for (const auto& b : buttons) {
        ButtonStyle style;
        style.width = 90;
        style.primary = b.value == default_;
        const std::string value = b.value;
        auto* button = new Button(body, b.label, style, [this, value] { choose(value); });
        actions->Add(button, 0, wxLEFT, scaled(8));
        buttons_.emplace_back(b.value, button);
    }
    column->Add(actions, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(20));
    column->AddSpacer(scaled(18));

    Bind(wxEVT_CHAR_HOOK, &MessageDialog::on_key, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { cancel(); });
    clip_ = std::make_unique<RoundedClip>(this, 12);
}

Button* MessageDialog::button(const std::string& value) const {
    for (const auto& [v, b] : buttons_)
        if (v == value) return b;
    return nullptr;
}

void MessageDialog::on_key(wxKeyEvent& event) {
    switch (event.GetKeyCode()) {
        case WXK_ESCAPE:
            cancel();
            return;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            choose(default_);
            return;
        default:
            break;
    }
    if (event.ControlDown() && (event.GetKeyCode() == 'C' || event.GetKeyCode() == 'c')) {
        if (wxTheClipboard->Open()) {
            wxTheClipboard->SetData(new wxTextDataObject(text_));
            wxTheClipboard->Close();
        }
        return;
    }
    event.Skip();
}

void MessageDialog::choose(const std::string& value) {
    if (closing_) return;
    closing_ = true;
    result_ = value;
    end_modal();
}

void MessageDialog::fit_height() {
    // Wrap the message to the text view's width, then grow the window by what the text needs
    // beyond the box, up to the screen height minus 80; beyond that the text scrolls.
    Layout();
    text_label_->set_wrap_pixels(
        std::max(1, text_view_->GetClientSize().x - scaled(16) - scaled(10)));
    text_view_->content()->Layout();
    const int text_height = text_view_->content_height();
    const int box_height = text_view_->visible_height();
    const int needed = GetSize().y + std::max(0, text_height - box_height + 12);
    int index = wxDisplay::GetFromWindow(GetParent() ? GetParent() : this);
    if (index == wxNOT_FOUND) index = 0;
    const int screen = wxDisplay(static_cast<unsigned>(index)).GetGeometry().height;
    const int used = std::min(needed, std::max(scaled(266), screen - 80));
    SetSize(GetSize().x, used);
    Layout();
    text_view_->check_now();
}

std::string MessageDialog::run(DialogKind kind, const wxString& title, const wxString& message,
                               const std::vector<DialogButton>& buttons, const std::string& cancel,
                               const DialogOptions& options) {
    if (!wxThread::IsMain()) {
        // Widgets belong to the interface thread; a worker posts a call that opens the dialog.
        log::error("消息框只能在界面线程上打开：{}", title.utf8_string());
        return cancel;
    }
    // The owner: the parent's window, else the main window, else a hidden temporary root that
    // goes away with the dialog whatever happens.
    wxWindow* owner = options.parent ? wxGetTopLevelParent(options.parent) : main_window();
    struct TemporaryRoot {
        wxFrame* frame = nullptr;
        ~TemporaryRoot() {
            if (frame) frame->Destroy();
        }
    } temporary;
    if (!owner) {
        temporary.frame = new wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition,
                                      wxSize(1, 1), wxBORDER_NONE | wxFRAME_NO_TASKBAR);
        owner = temporary.frame;
    }
    const wxString text = options.detail.empty() ? message : message + "\n\n" + options.detail;
    const std::string default_value =
        options.default_value.empty() ? first_value(buttons) : options.default_value;

    wxWeakRef<wxWindow> focus = wxWindow::FindFocus();
    auto* dialog = new MessageDialog(owner, kind, title, text, buttons, cancel, default_value);
    wxWeakRef<MessageDialog> alive = dialog;
    // Size and place the dialog before it first appears, so it never shows at a wrong spot.
    dialog->SetTransparent(0);
    dialog->SetSize(scaled(540), scaled(266));
    dialog->fit_height();
    center_over(dialog, owner->IsShown() ? owner : nullptr);
    dialog->Show();
    dialog->clip_->apply_now();
    dialog->SetTransparent(255);
    dialog->Raise();
    dialog->CallAfter([alive] {
        if (!alive) return;
        alive->body_->SetFocus();
        if (auto& hook = shown_hook()) hook(*alive);
    });
    dialog->run_modal();
    if (!alive) return cancel;  // destroyed with its owner while it waited
    std::string result = dialog->result_;
    dialog->clip_->close();
    dialog->Hide();
    dialog->Destroy();
    if (focus) focus->SetFocus();
    return result;
}

std::string showinfo(const wxString& title, const wxString& message, const DialogOptions& o) {
    return MessageDialog::run(DialogKind::info, title, message, {{u8("确定"), "ok"}}, "ok", o);
}

std::string showwarning(const wxString& title, const wxString& message, const DialogOptions& o) {
    return MessageDialog::run(DialogKind::warning, title, message, {{u8("确定"), "ok"}}, "ok", o);
}

std::string showerror(const wxString& title, const wxString& message, const DialogOptions& o) {
    return MessageDialog::run(DialogKind::error, title, message, {{u8("确定"), "ok"}}, "ok", o);
}

bool askyesno(const wxString& title, const wxString& message, const DialogOptions& o) {
    return MessageDialog::run(DialogKind::question, title, message,
                              {{u8("是"), "yes"}, {u8("否"), "no"}}, "no", o) == "yes";
}

bool askretrycancel(const wxString& title, const wxString& message, const DialogOptions& o) {
    return MessageDialog::run(DialogKind::warning, title, message,
                              {{u8("重试"), "retry"}, {u8("取消"), "cancel"}}, "cancel",
                              o) == "retry";
}

}  // namespace varnel::ui
