#pragma once
// The path rows of the add-on page as their controller (PathFrame) sees them. The page
// implements it and draws what it is told; interface thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::addons {

class PathView {
  public:
    virtual ~PathView() = default;
    // One row: its text, whether it shows a valid path (foreground colour) or the not-set text
    // (muted colour), and whether its "清除路径" button is enabled.
    virtual void show_path_row(std::string_view wowType, const std::string& text, bool valid,
                               bool clear_enabled) = 0;
    // The system's folder chooser; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> choose_folder(const std::string& title) = 0;
    // Shows the path panel in the add-on page.
    virtual void show_path_panel() {}
};

}  // namespace varnel::addons
