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

#include "account/token_manager.h"
#include "addons/legacy_cleanup.h"
#include "app/lifecycle.h"
#include "app/log.h"
#include "app/service_config.h"
#include "app/version.h"
#include "platform/autostart.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "shell/program.h"
#include "ui/app/tray_icon.h"
#include "ui/bridge/wx_dispatcher.h"
#include "ui/shell/main_window.h"
#include "ui/shell/shell_window.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/chrome.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace {

std::filesystem::path icon_file(const std::filesystem::path& program_folder) {
    return program_folder / "_internal" / "icon" / "icon.ico";
}

}  // namespace

Application::Application(StartOptions options)
    : wxFrame(nullptr, wxID_ANY, wxString(), wxDefaultPosition, wxSize(WINDOW_WIDTH, WINDOW_HEIGHT),
              wxBORDER_NONE | wxMINIMIZE_BOX | wxSYSTEM_MENU | wxCLIP_CHILDREN),
      options_(std::move(options)),
      ver_(program_version()) {
    Hide();
    configure_borderless_root(this);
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
    // Once the loop has handled what is waiting: the tray's embedding and the window's first
    // picture. Decoding icon.ico and handing the window system its four images (one of 256
    // pixels) took some 3 ms ahead of both.
    dispatcher().post([this] { set_window_icon(); });
    SetTitle(u8(lifecycle::window_title(ver_)));
    install_theme(this);
    SetSizer(new wxBoxSizer(wxVERTICAL));
    MainWindowActions actions{[this] { Close(); }, [this] { return restart_app(); },
                              [this] { quit_app(); }};
    main_window_ = std::make_unique<MainWindow>(this, ver_, std::move(actions));
    main_window_->record_start_position();  // centred above
    if (start_minimized_ && has_tray_) {
        Hide();
    } else {
        Show();
        dispatcher().post_after(std::chrono::milliseconds(100), [this] {
            main_window_->header().chrome().activate_startup(start_minimized_);
        });
    }

    // Everything the window shows from here on is driven by the program's composition.
    std::error_code ec;
    shell::ProgramOptions program;
    program.settings = options_.settings;
    program.version = ver_;
    program.program = platform::current_executable(ec);
    program.program_folder = options_.program_folder;
    program.token_folder = account::TokenManager::default_folder();
    program.startup_folder = platform::startup_folder();
    program.service = service::service_config();
    program.timing = options_.timing;
    program_ = std::make_unique<shell::Program>(*main_window_, std::move(program));
    program_->start();
}

Application::~Application() = default;

void Application::remove_retired_addons() {
    // A private copy of the settings, read afresh and never saved.
    auto record = settings::load_config(options_.program_folder / "config.json");
    auto result = addons::remove_configured_addons(record);
    if (result.failures.empty()) return;
    auto message = addons::format_cleanup_message(result);
    dispatcher().post([message] { showwarning(u8("插件清理失败"), u8(message)); });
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

void Application::show_and_activate() { main_window_->header().chrome().activate(); }

void Application::protocol_close_handler() { Hide(); }

void Application::toggle_window() {
    dispatcher().post([this] {
        // A minimised window counts as not shown: the tray brings it back.
        if (IsShownOnScreen() && !IsIconized()) {
            protocol_close_handler();
        } else {
            show_and_activate();
        }
    });
}

void Application::quit_app() {
    dispatcher().post([this] { _quit_app(); });
}

bool Application::restart_app() {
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
        dispatcher().post([reason] { showerror(u8("重启程序失败"), u8(reason)); });
        return false;
    }
    quit_app();
    return true;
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
