#pragma once
// The message dialogs and the footer notice, as every controller sees them. The interface
// layer implements it with the themed modal dialogs; tests record the calls. Interface thread
// only: a dialog is modal and returns the player's answer.

#include <string_view>

namespace varnel {

enum class NoticeColor { green, red };

class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual void showinfo(std::string_view title, std::string_view message) = 0;
    virtual void showwarning(std::string_view title, std::string_view message) = 0;
    virtual void showerror(std::string_view title, std::string_view message) = 0;
    // True for "是".
    virtual bool askyesno(std::string_view title, std::string_view message) = 0;
    // True for "重试".
    virtual bool askretrycancel(std::string_view title, std::string_view message) = 0;
    // The footer notice of the main window: green ones vanish after a while, red ones stay
    // until replaced.
    virtual void notice(std::string_view text, NoticeColor color) = 0;
};

}  // namespace varnel
