#pragma once
// The help page: what it shows (decided by MenuFrame) and what the controller changes later:
// the open question, the support-contact text, and the clipboard. The window builds the page
// from a HelpPage and implements HelpView. Interface thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::shell {

struct HelpQuestion {
    std::string question;  // the button reads this followed by the marker of set_question
    std::string answer;
};

struct HelpLink {
    std::string label;  // "打开官网", "完整使用说明", "打开日志"
    std::function<void()> action;
};

struct HelpPage {
    std::string heading;            // "帮助"
    std::string subtitle;           // "使用说明、常见问题与支持入口"
    std::string questions_heading;  // "常见问题"
    std::vector<HelpQuestion> questions;
    std::function<void(std::size_t index)> on_question;  // a question's button was pressed
    std::string support_heading;                         // "联系与支持"
    std::vector<HelpLink> links;
    std::string group_title;  // "粉丝交流群"
    std::string copy_button;  // "复制群号"
    std::function<void()> on_copy;
};

class HelpView {
  public:
    virtual ~HelpView() = default;
    // A question's button text (question and "  ▾" or "  ▴") and whether its answer shows
    // below it; the window fits itself afterwards.
    virtual void set_question(std::size_t index, std::string_view button_text,
                              bool answer_shown) = 0;
    // The support-contact text, with the copy button beside it.
    virtual void show_support_contact(std::string_view text) = 0;
    // Empties the clipboard and puts `text` on it; false when the clipboard cannot be written.
    virtual bool put_on_clipboard(std::string_view text) = 0;
};

}  // namespace varnel::shell
