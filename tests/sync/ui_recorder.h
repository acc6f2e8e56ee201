#pragma once
// The window side of the sync controller for tests: dialogs that record what they show and
// answer yes or no as told, and page widgets that record their state.

#include <string>
#include <vector>

#include "sync/sync_ui.h"

namespace varnel::test {

struct Dialog {
    std::string kind, title, message;
};

class RecordingDialogs : public sync::SyncDialogs {
  public:
    void showinfo(std::string_view title, std::string_view message) override {
        shown.push_back({"info", std::string(title), std::string(message)});
    }
    void showerror(std::string_view title, std::string_view message) override {
        shown.push_back({"error", std::string(title), std::string(message)});
    }
    bool askyesno(std::string_view title, std::string_view message) override {
        shown.push_back({"ask", std::string(title), std::string(message)});
        return answer;
    }
    bool answer = true;
    std::vector<Dialog> shown;
};

class RecordingPage : public sync::SyncPageView {
  public:
    void set_start_button(std::string_view text, bool enabled) override {
        start_text = text;
        start_enabled = enabled;
    }
    void set_stop_button_enabled(bool enabled) override { stop_enabled = enabled; }
    bool has_backup_frame() const override { return true; }
    void refresh_backups() override { ++refreshes; }

    std::string start_text = "开启同步";
    bool start_enabled = true, stop_enabled = false;
    int refreshes = 0;
};

}  // namespace varnel::test
