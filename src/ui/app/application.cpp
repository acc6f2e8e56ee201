#include "ui/app/application.h"

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <wx/display.h>
#include <wx/icon.h>
#include <wx/iconbndl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "account/login_controller.h"
#include "account/token_manager.h"
#include "addons/legacy_cleanup.h"
#include "app/lifecycle.h"
#include "app/log.h"
#include "app/service_config.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "selfupdate/update_manager.h"
#include "ui/app/tray_icon.h"
#include "ui/bridge/wx_dispatcher.h"
#include "ui/login/login_view.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"
#include "varnel/version.h"

namespace varnel::ui {

namespace {

std::filesystem::path icon_file(const std::filesystem::path& program_folder) {
    return program_folder / "_internal" / "icon" / "icon.ico";
}

wxString text(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

}  // namespace

Application::Application(StartOptions options)
    : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(WINDOW_WIDTH, WINDOW_HEIGHT),
              wxDEFAULT_FRAME_STYLE & ~(wxRESIZE_BORDER | wxMAXIMIZE_BOX)),
      options_(std::move(options)),
      ver_(kVersion) {
    Hide();
    set_main_window(this);
    remove_retired_addons();
    start_minimized_ = lifecycle::has_switch(options_.arguments, lifecycle::kMinimized);
    create_tray_icon();
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& event) {
        event.Veto();
        if (has_tray_) {
            protocol_close_handler();
        } else {
            quit_app();
        }
    });
    SetMinSize(wxSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    SetMaxSize(wxSize(WINDOW_WIDTH, WINDOW_HEIGHT));
    center_window();
    set_window_icon();
    SetTitle(text(lifecycle::window_title(ver_)));
    install_theme(this);
    SetSizer(new wxBoxSizer(wxVERTICAL));
    if (start_minimized_ && has_tray_) {
        Hide();
    } else {
        Show();
        dispatcher().post_after(std::chrono::milliseconds(100), [this] {
            if (!start_minimized_ && !IsIconized() && IsShown()) show_and_activate();
        });
    }

    std::error_code ec;
    selfupdate::UpdateContext context;
    context.service = service::service_config();
    context.running_executable = platform::current_executable(ec);
    context.ui = &dispatcher();
    context.quit_app = [this] { quit_app(); };
    updater_ = std::make_unique<selfupdate::UpdateManager>(
        ver_, std::move(context), [this] { on_no_update(); }, false);
    check_for_updates();
}

Application::~Application() = default;

void Application::remove_retired_addons() {
    // A private copy of the settings, read afresh and never saved.
    auto record = settings::load_config(options_.program_folder / "config.json");
    auto result = addons::remove_configured_addons(record);
    if (result.failures.empty()) return;
    auto message = addons::format_cleanup_message(result);
    dispatcher().post([message] { showwarning(text("插件清理失败"), text(message)); });
}

void Application::create_tray_icon() {
    TrayActions actions{[this] { toggle_window(); }, [this] { restart_app(); },
                        [this] { quit_app(); }};
    tray_icon_ = std::make_unique<TrayIcon>(icon_file(options_.program_folder), actions);
    has_tray_ = tray_icon_->shown();
    if (!has_tray_) {
        // Never leave a process the user cannot reach: without a tray the window stays up
        // and closing it quits.
        log::warning("系统托盘不可用，将直接显示主窗口，关闭窗口即退出程序");
    }
}

void Application::center_window() {
    int index = wxDisplay::GetFromWindow(this);
    wxDisplay display(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index));
    wxRect area = display.GetClientArea();
    auto placed = lifecycle::center_in_work_area({area.x, area.y, area.width, area.height},
                                                 WINDOW_WIDTH, WINDOW_HEIGHT);
    SetSize(placed.x, placed.y, placed.width, placed.height);
}

void Application::set_window_icon() {
    wxLogNull quiet;
    // wxIconBundle asserts on a file it cannot open: a missing icon is found out first.
    const auto file = icon_file(options_.program_folder);
    std::error_code ec;
    wxIconBundle icons;
    if (std::filesystem::is_regular_file(file, ec))
        icons = wxIconBundle(wx_path(file), wxBITMAP_TYPE_ICO);
    if (icons.IsOk() && !icons.IsEmpty()) {
        SetIcons(icons);
    } else {
        log::error("图标文件加载失败，请检查路径或文件格式");
    }
}

void Application::show_and_activate() {
    if (IsIconized()) Iconize(false);
    Show();
    Raise();
    SetFocus();
}

void Application::show_page(wxWindow* page) {
    if (page_) page_->Destroy();
    page_ = page;
    if (page_) GetSizer()->Add(page_, 1, wxEXPAND);
    Layout();
}

void Application::show_signed_in() {
    // The main pages take this place once they exist; until then the account is named here.
    auto* page = new wxPanel(this);
    page->SetBackgroundColour(colour(BG));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->AddStretchSpacer();
    LabelStyle style;
    style.size = 20;
    style.bold = true;
    sizer->Add(new Label(page, text("已登录：" + user_info_->nickname), style), 0,
               wxALIGN_CENTER_HORIZONTAL);
    sizer->AddStretchSpacer();
    page->SetSizer(sizer);
    show_page(page);
}

void Application::check_for_updates() {
    std::thread([manager = updater_.get()] { manager->check_for_updates(); }).detach();
}

void Application::on_no_update() {
    if (!wxThread::IsMain()) {
        dispatcher().post([this] { on_no_update(); });
        return;
    }
    log::info("没有可用更新，执行下一步操作...");
    config_manager_ = &account::TokenManager::shared(account::TokenManager::default_folder());
    session_.set_token(config_manager_->get_token());
    account::LoginHooks hooks;
    hooks.start_core = [this](const account::UserInfo& user) {
        user_info_ = user;
        show_signed_in();
    };
    hooks.quit = [this] { quit_app(); };
    account::LoginView& view = *this;
    loginer_ = std::make_unique<account::LoginController>(view, dialogs_, dispatcher(),
                                                          std::move(hooks), *config_manager_,
                                                          session_, service::service_config());
    loginer_->start();
}

void Application::show_login(const account::LoginCode& code) {
    show_page(new ui::LoginView(this, code.url, [this] {
        loginer_->open_in_browser([](const std::string& url) {
            if (!wxLaunchDefaultBrowser(u8(url)))
                throw std::runtime_error("系统没有可用的默认浏览器");
        });
    }));
}

void Application::close_login() { show_page(nullptr); }

void Application::protocol_close_handler() { Hide(); }

void Application::toggle_window() {
    dispatcher().post([this] {
        if (IsShownOnScreen()) {
            protocol_close_handler();
        } else {
            show_and_activate();
        }
    });
}

void Application::quit_app() {
    dispatcher().post([this] { _quit_app(); });
}

void Application::restart_app() {
    try {
        platform::LaunchRequest request;
        std::error_code ec;
        request.executable = platform::current_executable(ec);
        if (ec) throw std::system_error(ec, "own executable");
        request.arguments = lifecycle::restart_arguments(options_.arguments);
        request.environment.set(lifecycle::kRestartParentPidVar,
                                std::to_string(platform::current_process_id()));
        platform::start_detached(request, ec);
        if (ec) throw std::system_error(ec, "start");
    } catch (const std::exception& e) {
        // Quitting now would leave the player with no program at all.
        log::setup_logging().exception("重启程序失败", e);
        const std::string reason = e.what();
        dispatcher().post([reason] { showerror(text("重启程序失败"), text(reason)); });
        return;
    }
    quit_app();
}

void Application::_quit_app() {
    if (quitting_.exchange(true)) std::_Exit(0);
    try {
        if (tray_icon_) tray_icon_->RemoveIcon();
        wxMilliSleep(200);
        Destroy();
    } catch (const std::exception& e) {
        log::error("退出时发生错误: {}", e.what());
        std::_Exit(1);
    }
    std::_Exit(0);
}

}  // namespace varnel::ui
