#pragma once
// varnel::Dialogs on the toolkit's themed message dialogs (owned by the main window). Footer
// notices go to the sink the window sets once its status line exists; before that they are
// written to the log, so none is lost silently. Interface thread only.

#include <functional>
#include <string_view>

#include "app/dialogs.h"

namespace varnel::ui {

class ThemedDialogs final : public Dialogs {
  public:
    using NoticeSink = std::function<void(std::string_view text, NoticeColor color)>;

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
