#include "shell/program.h"

#include <thread>

#include "account/login_controller.h"
#include "account/token_manager.h"
#include "app/log.h"
#include "platform/shell_open.h"
#include "platform/text.h"
#include "selfupdate/update_manager.h"
#include "shell/core_frame.h"

namespace varnel::shell {

// The login view under the window's header, with the texts of the sign-in.
class Program::LoginWindow final : public account::LoginView {
  public:
    explicit LoginWindow(Program& program) : program_(program) {}
    void show_login(const account::LoginCode& code) override {
        auto& window = program_.window_;
        window.set_account(std::nullopt);
        LoginViewContent content;
        content.url = code.url;
        content.title = "扫码登录";
        content.subtitle = "使用微信扫码，登录后管理插件与配置";
        content.browser_button = "二维码无法显示？使用浏览器登录";
        content.open_in_browser = [this] {
            if (!program_.login_) return;
            program_.login_->open_in_browser([](const std::string& url) {
                std::error_code ec;
                platform::open_url(url, ec);
                if (ec) throw std::runtime_error(platform::error_text(ec));
            });
        };
        window.show_login_view(std::move(content));
    }
    void close_login() override { program_.window_.close_login_view(); }

  private:
    Program& program_;
};

Program::Program(WindowHost& window, ProgramOptions options)
    : window_(window),
      options_(std::move(options)),
      login_view_(std::make_unique<LoginWindow>(*this)) {
    selfupdate::UpdateContext context;
    context.service = options_.service;
    context.running_executable = options_.program;
    context.ui = &window_.dispatcher();
    context.quit_app = [this] { window_.quit_app(); };
    // The card's buttons reach the manager only after a failed attempt (it ignores them
    // otherwise), by which time the manager exists.
    UpdateCardInput card;
    card.retry = [this] {
        if (updater_) updater_->retry_download();
    };
    card.go_on = [this] {
        if (updater_) updater_->continue_without_update();
    };
    context.view = &window_.update_card(std::move(card));
    updater_ = std::make_unique<selfupdate::UpdateManager>(
        options_.version, std::move(context), [this] { on_no_update(); }, false);
}

Program::~Program() = default;

void Program::start() {
    std::thread([manager = updater_.get()] { manager->check_for_updates(); }).detach();
}

void Program::on_no_update() {
    // The check's worker calls this: everything after it belongs to the interface thread.
    window_.dispatcher().post([this] {
        if (login_ || core_) return;
        store_ = std::make_unique<account::TokenManager>(options_.token_folder);
        account::LoginHooks hooks;
        hooks.start_core = [this](const account::UserInfo&) {
            // Not inside the login controller's own call: it is done with once the core runs.
            window_.dispatcher().post([this] { start_core(); });
        };
        hooks.quit = [this] { window_.quit_app(); };
        account::LoginOptions login_options;
        login_options.poll_interval = options_.timing.login_poll;
        login_options.finish_delay = options_.timing.login_finish_delay;
        login_options.new_code_delay = options_.timing.login_new_code_delay;
        login_ = account::begin_sign_in(*login_view_, window_.dialogs(), window_.dispatcher(),
                                        std::move(hooks), *store_, session_, options_.service,
                                        login_options);
    });
}

void Program::start_core() {
    if (core_) return;
    CoreContext context{window_,
                        *options_.settings,
                        session_,
                        *store_,
                        options_.service,
                        options_.version,
                        options_.program,
                        options_.program_folder,
                        options_.startup_folder,
                        options_.timing,
                        {}};
    // The update poll and the first add-on pass are the version controller's (CoreFrame).
    try {
        core_ = std::make_unique<CoreFrame>(std::move(context));
    } catch (const std::exception& e) {
        // A window that cannot be built never ends the program: the header stays, with the
        // tray, restart and quit, and the player is told.
        log::setup_logging().exception("创建主界面失败", e);
        window_.discard_shell();
        window_.dialogs().showerror("错误", std::string("主界面创建失败：") + e.what());
    }
}

}  // namespace varnel::shell
