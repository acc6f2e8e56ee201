#pragma once
// The path controller behind the path rows of the add-on page: the folder of each flavour,
// chosen or cleared by the user, validated into pathTbl, and the full refresh of everything
// that depends on the paths, in its fixed order. Interface thread only.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "addons/flavours.h"
#include "app/settings.h"

namespace varnel::addons {

// What the path controller needs from the window; the window implements it.
class PathView {
  public:
    virtual ~PathView() = default;
    // One row: its text, whether it shows a valid path (foreground colour) or the not-set text
    // (muted colour), and whether its "清除路径" button is enabled.
    virtual void show_path_row(std::string_view wowType, const std::string& text, bool valid,
                               bool clear_enabled) = 0;
    // A footer notice (red ones stay until replaced).
    virtual void show_notice(const std::string& text, bool red) = 0;
    virtual void show_warning(const std::string& title, const std::string& text) = 0;
    // The system's folder chooser; nothing when the user cancels.
    virtual std::optional<std::filesystem::path> choose_folder(const std::string& title) = 0;
    // Shows the path panel in the add-on page.
    virtual void show_path_panel() {}
};

// The later steps of the full refresh, owned by other controllers; empty ones are skipped
// (a controller that does not exist yet).
struct PathRefreshSteps {
    std::function<void(const PathRows&)> regenerate_data_addon;  // CorvaneDB.lua and .toc
    std::function<void()> start_sync;                            // without dialogs
    std::function<void()> update_all_addon_ver;
    std::function<void()> check_update_silent;  // after a folder was chosen
};

class PathFrame {
  public:
    PathFrame(settings::SettingsStore& settings, PathTable& pathTbl, PathView& view,
              PathRefreshSteps steps);

    void update_path(std::string_view wowType, const std::string& path,
                     std::optional<std::string_view> show_tooltip = std::nullopt);
    void update_all_path(std::optional<std::string_view> show_tooltip = std::nullopt);
    void manual_set_path(std::string_view wowType, std::string_view dir_name);
    void clear_path(std::string_view wowType);
    void update_frame();

    // The not-set text of a row.
    static std::string not_set_text(std::string_view wowType);

  private:
    std::string stored_path(std::string_view wowType) const;
    void store_path(std::string_view wowType, const std::string& path);
    std::optional<PathRecord> show_row(std::string_view wowType, const std::string& path,
                                       std::optional<std::string_view> show_tooltip);

    settings::SettingsStore& settings_;
    PathTable& pathTbl_;
    PathView& view_;
    PathRefreshSteps steps_;
};

}  // namespace varnel::addons
