#include "main_window_gallery.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "shell/status_line.h"
#include "sync/sync_backup_view.h"
#include "sync/sync_indicators.h"
#include "ui/login/login_view.h"
#include "ui/shell/main_window.h"
#include "ui/shell/shell_window.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/chrome.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/theme.h"

namespace ui = varnel::ui;
namespace shell = varnel::shell;

void settle(int ms) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    do {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(5);
    } while (wxGetLocalTimeMillis() < end);
}

namespace {

shell::SettingsPage settings_content() {
    shell::SettingsPage page;
    page.heading = "设置";
    page.subtitle = "修改后自动保存";
    page.groups = {{"启动", {{shell::SwitchKey::auto_start, "开机后自动启动", false}}},
                   {"自动任务",
                    {{shell::SwitchKey::auto_sync, "自动开启角色总览同步", true},
                     {shell::SwitchKey::auto_backup, "自动备份 VarnelX 和 Corvane 配置文件", true},
                     {shell::SwitchKey::auto_corvane, "自动更新 Corvane 插件", true},
                     {shell::SwitchKey::auto_varnelx, "自动更新 VarnelX 插件", false},
                     {shell::SwitchKey::auto_ostravel, "自动更新 Ostravel 插件", true}}}};
    page.tools_heading = "工具";
    page.tools = {{"软件所在目录", "打开目录", {}}, {"运行日志", "打开日志", {}}};
    return page;
}

shell::HelpPage help_content() {
    shell::HelpPage page;
    page.heading = "帮助";
    page.subtitle = "使用说明、常见问题与支持入口";
    page.questions_heading = "常见问题";
    page.questions = {
        {"如何设置游戏路径？",
         "选择对应版本的游戏目录，例如时光服使用 _classic_titan_ 文件夹，或者World of "
         "Warcraft文件夹。"},
        {"同步账号应该如何选择？", "在“角色总览同步”中切换游戏版本，勾选需要参与同步的子账号。"},
        {"如何还原本地备份？",
         "进入“插件备份”，选择备份时间点。还原前退出魔兽世界，并核对还原确认提示。"}};
    page.support_heading = "联系与支持";
    page.links = {{"打开官网", {}}, {"完整使用说明", {}}, {"打开日志", {}}};
    page.group_title = "粉丝交流群";
    page.copy_button = "复制群号";
    return page;
}

}  // namespace

bool photograph_main_window(const wxString& dir) {
    bool ok = true;
    auto* frame = new wxFrame(nullptr, wxID_ANY, wxS("VarnelUpdater v2.7.0"), wxPoint(0, 0),
                              wxSize(ui::WINDOW_WIDTH, ui::WINDOW_HEIGHT), wxBORDER_NONE);
    ui::configure_borderless_root(frame);
    ui::install_theme(frame);
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    auto window = std::make_unique<ui::MainWindow>(frame, "2.7.0", ui::MainWindowActions{});
    frame->Show();
    auto save = [&](const char* name) {
        frame->Refresh();
        settle(300);
        const wxString path = wxFileName(dir, name).GetFullPath();
        const bool written = ui::save_png(ui::capture_window(frame), path);
        std::printf("%s %s\n", written ? "wrote" : "FAILED", path.utf8_str().data());
        ok = ok && written;
    };

    shell::LoginViewContent login;
    login.url = "about:blank";
    login.title = "扫码登录";
    login.subtitle = "使用微信扫码，登录后管理插件与配置";
    login.browser_button = "二维码无法显示？使用浏览器登录";
    window->show_login_view(login);
    save("main-login.png");
    window->close_login_view();

    window->set_account(
        shell::AccountMenu{"玩家小明  ▾", {{"登出", {}}, {"重启程序", {}}, {"退出程序", {}}}});
    shell::ShellBuilder& built = window->build_shell({});
    shell::SettingsView& settings = built.build_settings(settings_content());
    shell::HelpView& help = built.build_help(help_content());
    built.build_path({});
    // The sync and backup pages with a fixed account list and three snapshots.
    const std::filesystem::path backups =
        std::filesystem::temp_directory_path() / "varnel-gallery-backups";
    std::filesystem::remove_all(backups);
    for (const char* name : {"20251224_093000", "20251223_210500", "20251222_180000"})
        for (const char* account : {"LISI", "ZHANGSAN#1"})
            for (const char* file : {"Corvane.lua", "VarnelX.lua"}) {
                const auto folder = backups / name / "titan" / account;
                std::filesystem::create_directories(folder);
                std::ofstream(folder / file) << "x";
            }
    shell::SyncPageInput sync_input;
    sync_input.indicators = [] { return varnel::sync::sync_indicators(true, true, true, true); };
    sync_input.accounts = [](std::string_view wowType) {
        shell::AccountListContent content;
        if (wowType == "titan") {
            content.wtf_path = "WTF/Account";
            content.accounts = {"LISI", "ZHANGSAN#1", "ZHANGSAN#2"};
        } else {
            content.empty_text = "当前版本未设置有效游戏路径，请先设置游戏路径。";
            content.offers_path = true;
        }
        return content;
    };
    sync_input.account_ticked = [](std::string_view, std::string_view account) {
        return account != "ZHANGSAN#2";
    };
    sync_input.backup_folder = backups;
    varnel::sync::SyncBackupView& sync_view = built.build_sync(std::move(sync_input));
    // What the sync controller sets once the sync runs.
    sync_view.set_start_button("同步已开启", false);
    sync_view.set_stop_button_enabled(true);
    built.build_cloud({});
    built.show_account_strip("用户 ID：10086   玩家小明");
    built.finish();
    built.status_line().show_status("准备好了", shell::Tone::muted);
    save("main-addons.png");

    built.show_page(shell::PageKey::sync);
    save("main-sync.png");
    built.show_page(shell::PageKey::backups);
    settle(600);
    save("main-backups.png");
    built.show_page(shell::PageKey::settings);
    settings.set_switch(shell::SwitchKey::auto_start, true);
    save("main-settings.png");
    built.show_page(shell::PageKey::help);
    help.show_support_contact("QQ群：123456789    进群口令：瓦尔内");
    help.set_question(1, "同步账号应该如何选择？  ▴", true);
    save("main-help.png");

    window->header().toggle_account();
    save("main-account-menu.png");
    window->header().hide_account();

    built.status_line().show_status(
        shell::StatusLine::notice_line("插件更新完成：Corvane、VarnelX 与 Ostravel 三个插件都已"
                                       "是最新版本，无需再次下载或者安装，可以直接进入游戏开始使用",
                                       shell::Tone::success),
        shell::Tone::success);
    save("main-notice-green.png");
    built.status_line().show_status(
        shell::StatusLine::notice_line("读取备份列表失败：权限不足", shell::Tone::error),
        shell::Tone::error);
    save("main-notice-red.png");

    shell::ErrorPanel error;
    error.title = "错误";
    error.message = "网络断开，或者账号已在其他电脑登录。";
    error.restart_label = "重启程序";
    error.quit_label = "退出程序";
    built.show_error_panel(error);
    save("main-error.png");

    window.reset();
    frame->Destroy();
    settle(100);
    return ok;
}
