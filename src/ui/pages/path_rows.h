#pragma once
// The game-path rows of the add-on page in their plain form: per flavour its name, the folder
// (or the not-set text, muted) and the buttons "选择目录" and "清除路径". The add-on page
// proper replaces this panel once it exists. Interface thread only.

#include <map>
#include <string>

#include "addons/path_view.h"
#include "shell/shell_builder.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Button;
class Label;

class PathRows final : public Card, public addons::PathView {
  public:
    PathRows(wxWindow* parent, shell::PathPageInput input);

    void show_path_row(std::string_view wowType, const std::string& text, bool valid,
                       bool clear_enabled) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title) override;

    Label* path_label(std::string_view wowType) const;

  private:
    struct Row {
        Label* path = nullptr;
        Button* clear = nullptr;
    };
    shell::PathPageInput input_;
    std::map<std::string, Row, std::less<>> rows_;
};

}  // namespace varnel::ui
