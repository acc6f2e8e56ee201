#pragma once
// The dialogs every controller of the signed-in program gets: the window's message dialogs,
// with the footer notice going to the shell's status line. Interface thread only.

#include "app/dialogs.h"
#include "shell/status_line.h"

namespace varnel::shell {

class ShellDialogs final : public Dialogs {
  public:
    // Both must outlive this object.
    ShellDialogs(Dialogs& window, StatusLine& status) : window_(window), status_(status) {}

    void showinfo(std::string_view t, std::string_view m) override { window_.showinfo(t, m); }
    void showwarning(std::string_view t, std::string_view m) override { window_.showwarning(t, m); }
    void showerror(std::string_view t, std::string_view m) override { window_.showerror(t, m); }
    bool askyesno(std::string_view t, std::string_view m) override {
        return window_.askyesno(t, m);
    }
    bool askretrycancel(std::string_view t, std::string_view m) override {
        return window_.askretrycancel(t, m);
    }
    void notice(std::string_view text, NoticeColor color) override {
        status_.show_notice(text, color == NoticeColor::red ? Tone::error : Tone::success);
    }

  private:
    Dialogs& window_;
    StatusLine& status_;
};

}  // namespace varnel::shell
