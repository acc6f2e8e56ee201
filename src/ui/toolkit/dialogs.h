#pragma once
// The message dialogs: themed, borderless, rounded and modal. Each call blocks until the player
// answers while timers and posted calls elsewhere keep running, and returns the answer.
// Interface thread only; worker threads post a call that opens the dialog and do not wait.

#include <wx/string.h>

#include <functional>
#include <string>
#include <vector>

#include "ui/toolkit/chrome.h"

namespace varnel::ui {

class AutoHidingScrollableFrame;
class Button;
class Label;

struct DialogOptions {
    wxWindow* parent = nullptr;  // the widget whose window owns the dialog
    wxString detail;             // a second text, after a blank line
    std::string default_value;   // the default button's value; the first button's when empty
};

std::string showinfo(const wxString& title, const wxString& message,
                     const DialogOptions& options = {});
std::string showwarning(const wxString& title, const wxString& message,
                        const DialogOptions& options = {});
std::string showerror(const wxString& title, const wxString& message,
                      const DialogOptions& options = {});
bool askyesno(const wxString& title, const wxString& message, const DialogOptions& options = {});
bool askretrycancel(const wxString& title, const wxString& message,
                    const DialogOptions& options = {});

// The window that owns dialogs without a parent; the entry point registers it.
void set_main_window(wxWindow* window);
wxWindow* main_window();

enum class DialogKind { info, warning, error, question };

struct DialogButton {
    wxString label;
    std::string value;
};

class MessageDialog : public ManagedToplevel {
  public:
    // Builds, shows and runs one dialog; returns the chosen value.
    static std::string run(DialogKind kind, const wxString& title, const wxString& message,
                           const std::vector<DialogButton>& buttons, const std::string& cancel,
                           const DialogOptions& options);

    // Called with every dialog once it is shown and has the focus, from inside its modal loop:
    // the gallery photographs dialogs through it and tests answer them. Empty to clear.
    static void set_shown_hook(std::function<void(MessageDialog&)> hook);

    void choose(const std::string& value);
    void cancel() { choose(cancel_); }
    const std::string& result() const { return result_; }
    DialogKind kind() const { return kind_; }
    Button* button(const std::string& value) const;
    Button* close_button() const { return close_; }
    Label* title_label() const { return title_; }
    wxWindow* header() const { return header_; }
    AutoHidingScrollableFrame* text_view() const { return text_view_; }
    const wxString& message() const { return text_; }

  private:
    MessageDialog(wxWindow* owner, DialogKind kind, const wxString& title, const wxString& text,
                  const std::vector<DialogButton>& buttons, const std::string& cancel,
                  const std::string& default_value);
    void fit_height();
    void on_key(wxKeyEvent& event);

    DialogKind kind_;
    wxString text_;
    std::string cancel_;
    std::string default_;
    std::string result_;
    wxWindow* body_ = nullptr;
    wxWindow* header_ = nullptr;
    Label* title_ = nullptr;
    Button* close_ = nullptr;
    wxWindow* text_box_ = nullptr;
    AutoHidingScrollableFrame* text_view_ = nullptr;
    Label* text_label_ = nullptr;
    std::vector<std::pair<std::string, Button*>> buttons_;
    std::unique_ptr<RoundedClip> clip_;
    bool closing_ = false;
};

}  // namespace varnel::ui
