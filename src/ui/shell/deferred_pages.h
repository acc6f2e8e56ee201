#pragma once
// The settings and help pages as the menu controller sees them, made the first time they are
// shown. A start shows the add-on page: building these two then would lay out (and load the
// glyphs of) texts nobody looks at yet. Until a page exists, what the controller tells its view
// is kept and handed to the page when it is made, so the page shows exactly what it would
// have shown had it been built at once. Interface thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "shell/help_view.h"
#include "shell/settings_view.h"

class wxPanel;

namespace varnel::ui {

class HelpPage;
class SettingsPage;

class DeferredSettings final : public shell::SettingsView {
  public:
    explicit DeferredSettings(shell::SettingsPage content);

    void set_switch(shell::SwitchKey key, bool on) override;

    // The page in `frame`, made by the first call.
    SettingsPage& build(wxPanel* frame);
    // Null until built.
    SettingsPage* page() const { return page_; }

  private:
    shell::SettingsPage content_;
    SettingsPage* page_ = nullptr;
};

class DeferredHelp final : public shell::HelpView {
  public:
    // `fit` keeps the window at its fixed size after an answer opens or closes.
    DeferredHelp(shell::HelpPage content, std::function<void()> fit);

    void set_question(std::size_t index, std::string_view button_text, bool answer_shown) override;
    void show_support_contact(std::string_view text) override;
    bool put_on_clipboard(std::string_view text) override;

    // The page in `frame`, made by the first call.
    HelpPage& build(wxPanel* frame);
    // Null until built.
    HelpPage* page() const { return page_; }

  private:
    struct QuestionState {
        std::string button_text;
        bool answer_shown = false;
    };
    shell::HelpPage content_;
    std::function<void()> fit_;
    std::map<std::size_t, QuestionState> questions_;
    std::optional<std::string> contact_;
    HelpPage* page_ = nullptr;
};

}  // namespace varnel::ui
