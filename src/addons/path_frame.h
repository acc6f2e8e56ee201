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
#include "addons/path_view.h"
#include "app/dialogs.h"
#include "app/settings.h"

namespace varnel::addons {

// The later steps of the full refresh, owned by other controllers; empty ones are skipped
// (a controller that does not exist yet).
struct PathHooks {
    std::function<void(const PathRows&)> regenerate_data_addon;  // CorvaneDB.lua and .toc
    std::function<void()> start_sync;                            // without dialogs
    std::function<void()> update_all_addon_ver;
    std::function<void()> check_update_silent;  // after a folder was chosen
};

class PathFrame {
  public:
    PathFrame(PathView& view, Dialogs& dialogs, PathHooks hooks, settings::SettingsStore& settings,
              PathTable& pathTbl);

    void update_path(std::string_view wowType, const std::string& path,
                     std::optional<std::string_view> show_tooltip = std::nullopt);
    void update_all_path(std::optional<std::string_view> show_tooltip = std::nullopt);
    void manual_set_path(std::string_view wowType, std::string_view dir_name);
    void clear_path(std::string_view wowType);
    // A folder typed into the row and confirmed with Enter: stored and refreshed like a chosen
    // one when it passes the folder test (the installation root counts); otherwise "路径错误"
    // and nothing is stored. Empty text only redraws the row.
    void enter_path(std::string_view wowType, std::string_view text);
    void update_frame();

    // The not-set text of a row.
    static std::string not_set_text(std::string_view wowType);

  private:
    std::string stored_path(std::string_view wowType) const;
    void store_path(std::string_view wowType, const std::string& path);
    std::optional<PathRecord> show_row(std::string_view wowType, const std::string& path,
                                       std::optional<std::string_view> show_tooltip);

    PathView& view_;
    Dialogs& dialogs_;
    PathHooks hooks_;
    settings::SettingsStore& settings_;
    PathTable& pathTbl_;
};

}  // namespace varnel::addons
