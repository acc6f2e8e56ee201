#pragma once
// The program's one `Dialogs`: the toolkit's themed modal dialogs, owned by the main window,
// and the footer notice, which goes to the sink the main window sets once the status line
// exists (before that, and with no sink, a notice is only logged). Interface thread only.

#include <functional>
#include <string_view>

#include "app/dialogs.h"

namespace varnel::ui {

class ThemedDialogs final : public Dialogs {
  public:
    using NoticeSink = std::function<void(std::string_view, NoticeColor)>;

    void showinfo(std::string_view title, std::string_view message) override;
    void showwarning(std::string_view title, std::string_view message) override;
    void showerror(std::string_view title, std::string_view message) override;
    bool askyesno(std::string_view title, std::string_view message) override;
    bool askretrycancel(std::string_view title, std::string_view message) override;
    void notice(std::string_view text, NoticeColor color) override;

    void set_notice_sink(NoticeSink sink) { sink_ = std::move(sink); }

  private:
    NoticeSink sink_;
};

}  // namespace varnel::ui
