#pragma once
// The program's dialogs for controller tests: every dialog and footer notice is recorded, in
// order (`shown`) and by kind; questions are answered from `answers`, then with `answer`.

#include <deque>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/dialogs.h"

namespace varnel::test {

struct Dialog {
    std::string kind;  // "info", "warning", "error", "ask", "retry", "notice"
    std::string title, message;
};

class RecordingDialogs : public Dialogs {
  public:
    using Texts = std::pair<std::string, std::string>;  // (title, message)

    void showinfo(std::string_view title, std::string_view message) override {
        record("info", title, message, infos);
    }
    void showwarning(std::string_view title, std::string_view message) override {
        record("warning", title, message, warnings);
    }
    void showerror(std::string_view title, std::string_view message) override {
        record("error", title, message, errors);
    }
    bool askyesno(std::string_view title, std::string_view message) override {
        record("ask", title, message, questions);
        return next_answer();
    }
    bool askretrycancel(std::string_view title, std::string_view message) override {
        record("retry", title, message, questions);
        return next_answer();
    }
    void notice(std::string_view text, NoticeColor color) override {
        shown.push_back({"notice", "", std::string(text)});
        notices.emplace_back(text);
        notice_colors.push_back(color);
    }

    std::deque<bool> answers;
    bool answer = true;
    std::vector<Dialog> shown;
    std::vector<Texts> infos, warnings, errors, questions;
    std::vector<std::string> notices;
    std::vector<NoticeColor> notice_colors;

  private:
    void record(const char* kind, std::string_view title, std::string_view message,
                std::vector<Texts>& by_kind) {
        shown.push_back({kind, std::string(title), std::string(message)});
        by_kind.emplace_back(title, message);
    }
    bool next_answer() {
        if (answers.empty()) return answer;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

}  // namespace varnel::test
