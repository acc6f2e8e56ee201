#pragma once
// The main window shell as the core sees it: the build operations that the page controllers'
// constructors call (in the core controller's fixed order) to get their page's view, and the
// shell's own operations (page switching, status line, account strip, error panel, finish).
// The window implements it (src/ui/shell); tests/shell fakes it.
//
// Thread: interface thread only, every method. Ownership: the window owns the shell and every
// view it hands out; a returned view lives as long as the shell, i.e. until the process ends
// (the program restarts instead of rebuilding the shell). The core owns the controllers and
// the callbacks it passes in; the window keeps those callbacks and calls them on the
// interface thread only.

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs.h"
#include "shell/error_view.h"
#include "shell/help_view.h"
#include "shell/settings_view.h"
#include "shell/status_line.h"
#include "sync/sync_indicators.h"

namespace varnel::addons {
class PathView;
class AddonView;
}  // namespace varnel::addons
namespace varnel::selfupdate {
class VersionView;
}
namespace varnel::sync {
class SyncBackupView;
}
namespace varnel::cloud {
class CloudBackupView;
}

namespace varnel::shell {

// The five pages in navigation order.
enum class PageKey { addons, sync, backups, settings, help };
inline constexpr std::array kPageOrder = {PageKey::addons, PageKey::sync, PageKey::backups,
                                          PageKey::settings, PageKey::help};

// The page's key ("插件管理", "角色总览同步", "插件备份", "设置", "帮助").
constexpr std::string_view page_key(PageKey page) {
    switch (page) {
        case PageKey::addons:
            return "插件管理";
        case PageKey::sync:
            return "角色总览同步";
        case PageKey::backups:
            return "插件备份";
        case PageKey::settings:
            return "设置";
        case PageKey::help:
            return "帮助";
    }
    return {};
}
// The navigation button's label: the key, except "WTF备份" for the backup page.
constexpr std::string_view nav_label(PageKey page) {
    return page == PageKey::backups ? std::string_view("WTF备份") : page_key(page);
}

// What the path rows of the add-on page call (the path controller's operations).
struct PathPageInput {
    std::function<void(std::string_view wowType)> choose_folder;  // "选择目录"
    std::function<void(std::string_view wowType)> clear_path;     // "清除路径"
    // A folder typed into the row's field and confirmed with Enter.
    std::function<void(std::string_view wowType, std::string_view text)> enter_path;
};

// What an account list of the sync page shows for one flavour: the accounts in list order,
// the folder they were read from (the list is rebuilt when either changes), and, for an
// empty list, its line and whether the button "设置游戏路径" follows it.
struct AccountListContent {
    std::string wtf_path;  // empty when the flavour has no valid path
    std::vector<std::string> accounts;
    std::string empty_text;
    bool offers_path = false;
};

// What the sync page, the backup page and the add-on page's sync strip call (the sync
// controller's operations) and what they show (every text and state decided here). Empty
// functions when there is no sync controller.
struct SyncPageInput {
    std::function<void()> start_monitor;  // "开启同步" of the sync page
    std::function<void()> stop_monitor;   // "停止同步"
    // The strip's one button: stops a sync that runs or is asked for, else starts it.
    std::function<void()> toggle_sync;
    std::function<void()> manual_backup;          // "立即备份"
    std::function<void()> open_backup_directory;  // "打开备份目录" (created when missing)
    // The indicators of the 250 ms refresh.
    std::function<sync::SyncIndicators()> indicators;

    // The account list.
    std::function<AccountListContent(std::string_view wowType)> accounts;
    std::function<bool(std::string_view wowType, std::string_view account)> account_ticked;
    std::function<void(std::string_view wowType, std::string_view account, bool ticked)>
        account_toggled;
    // "全选" / "全不选": one call for every listed account; the accounts it changed.
    std::function<std::vector<std::string>(std::string_view wowType,
                                           const std::vector<std::string>& accounts, bool ticked)>
        set_accounts_selected;
    std::function<std::string(std::string_view wowType, std::string_view account)> account_tip;
    std::function<void(std::string_view wowType, std::string_view account)> open_account_folder;
    // "设置游戏路径": shows the add-on page and lets the path controller ask for the folder.
    std::function<void(std::string_view wowType)> set_game_path;

    // The backup list.
    std::filesystem::path backup_folder;
    std::function<void(const std::string& name)> restore_backup;  // a row's "还原"
    // Where the list's notices go ("读取备份列表失败：…" in the status line).
    Dialogs* notices = nullptr;
};

// What the add-on columns call (the add-on controller's operations).
struct AddonPageInput {
    std::function<void()> refresh;                          // "刷新本地版本"
    std::function<void(std::string_view addon)> reinstall;  // "重新安装"
};

// What the footer's update actions call (the version controller's).
struct VersionPageInput {
    std::function<void()> check_update;  // "检查更新" / "立即更新"
};

struct CloudPageInput {
    std::function<void()> backup_to_cloud;     // "备份到云端"
    std::function<void()> restore_from_cloud;  // "从云端恢复"
};

class ShellBuilder {
  public:
    virtual ~ShellBuilder() = default;

    // --- Build operations, called by the controllers' constructors in this order: menus,
    // paths, add-ons, sync and backups, cloud, version.

    // The settings page (MenuFrame).
    virtual SettingsView& build_settings(SettingsPage page) = 0;
    // The help page (MenuFrame), built right after the settings page.
    virtual HelpView& build_help(HelpPage page) = 0;
    // The path rows of the add-on page (PathFrame).
    virtual addons::PathView& build_path(PathPageInput input) = 0;
    // The add-on columns of the same panel (AddonManagerFrame): version cells, "刷新本地版本"
    // and the reinstall buttons.
    virtual addons::AddonView& build_addons(AddonPageInput input) = 0;
    // The sync and backup pages (SyncBackupFrame); any of their widgets may be absent while
    // those pages do not exist yet (the view then draws nothing and has no backup list).
    virtual sync::SyncBackupView& build_sync(SyncPageInput input) = 0;
    // The cloud panel of the backup page (CloudBackupFrame); it is laid out only while the
    // controller asks for it (CloudBackupView::set_panel_visible).
    virtual cloud::CloudBackupView& build_cloud(CloudPageInput input) = 0;
    // The footer's update actions and the program-location warning line (VersionFrame).
    virtual selfupdate::VersionView& build_version(VersionPageInput input) = 0;

    // --- The shell's own operations.

    // Shows exactly one page; closes the account menu. The shell calls
    // ShellHooks::page_shown (window_host.h) after every switch, the player's included.
    virtual void show_page(PageKey page) = 0;
    // The footer's status line, drawn by the shell; the StatusLine model drives it.
    virtual StatusLineView& status_line() = 0;
    // Lays the navigation bar (and the overview button) out again where they are missing; the
    // version controller asks for it after its own refresh.
    virtual void sync_access_state() = 0;
    // The account strip above the footer ("用户 ID：…   …"), in MUTED.
    virtual void show_account_strip(std::string_view text) = 0;
    // Covers the whole window with the error panel; nothing under it can be reached again.
    virtual void show_error_panel(ErrorPanel panel) = 0;
    // Called once all controllers exist: final layout, window size and place, the 250 ms
    // indicator refresh.
    virtual void finish() = 0;
};

}  // namespace varnel::shell
