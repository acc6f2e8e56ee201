#pragma once
// The composition of the running program behind its main window: the start-up program update
// check, then the token store and the sign-in, then the core controller with its page
// controllers, timers and token upkeep. The window classes only own windows; everything they
// show is driven from here through WindowHost.
//
// Thread: interface thread, except on_no_update (any thread). Created once, after the window
// exists; it lives until the process ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "account/session.h"
#include "app/service_config.h"
#include "app/settings.h"
#include "shell/timing.h"
#include "shell/window_host.h"

namespace varnel::account {
class LoginController;
class TokenManager;
}  // namespace varnel::account
namespace varnel::selfupdate {
class UpdateManager;
}

namespace varnel::shell {

class CoreFrame;

struct ProgramOptions {
    settings::SettingsStore* settings = nullptr;
    std::string version;
    std::filesystem::path program;         // the running executable
    std::filesystem::path program_folder;  // config.json, logs, download, Varnel_Backups
    std::filesystem::path token_folder;    // the token store's folder
    std::filesystem::path startup_folder;  // the auto-start entry's folder
    service::ServiceConfig service;
    ProgramTiming timing;
};

class Program {
  public:
    // `window` and the settings outlive this object.
    Program(WindowHost& window, ProgramOptions options);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Starts the program update check on a worker; on_no_update follows when there is none.
    void start();
    // The continuation of the update check: the token store and the sign-in. Any thread.
    void on_no_update();

    selfupdate::UpdateManager* update_manager() { return updater_.get(); }
    account::AccountSession& session() { return session_; }
    CoreFrame* core() { return core_.get(); }
    account::LoginController* login() { return login_.get(); }

  private:
    void start_core();

    class LoginWindow;

    WindowHost& window_;
    ProgramOptions options_;
    std::unique_ptr<LoginWindow> login_view_;
    std::unique_ptr<selfupdate::UpdateManager> updater_;
    std::unique_ptr<account::TokenManager> store_;  // the program's one token store
    account::AccountSession session_;  // existing_token and user_info: the one guarded place
    std::unique_ptr<account::LoginController> login_;
    std::unique_ptr<CoreFrame> core_;
};

}  // namespace varnel::shell
