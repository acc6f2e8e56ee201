#include "account/login_controller.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/log.h"

namespace varnel::account {

// State shared with the poller and with calls posted to the interface thread.
struct LoginController::Shared {
    std::atomic<bool> polling{false};
    std::atomic<int> attempts{0};
    std::mutex mutex;  // held while the poller posts, and while `alive` is cleared
    bool alive = true;
    bool poller_done = true;
    std::condition_variable wake;  // polling switched off, or the poller finished

    // Posts `call` unless the controller is gone; false when it is.
    bool post(Dispatcher& dispatcher, std::function<void()> call) {
        std::lock_guard lock(mutex);
        if (!alive) return false;
        dispatcher.post(std::move(call));
        return true;
    }
};

LoginController::LoginController(LoginView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                                 LoginHooks hooks, TokenManager& store, AccountSession& session,
                                 service::ServiceConfig config, LoginOptions options)
    : view_(view),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      hooks_(std::move(hooks)),
      store_(store),
      session_(session),
      config_(std::move(config)),
      options_(options),
      shared_(std::make_shared<Shared>()) {}

bool LoginController::polling() const { return shared_->polling.load(); }
int LoginController::attempts() const { return shared_->attempts.load(); }

LoginController::~LoginController() {
    {
        std::unique_lock lock(shared_->mutex);
        shared_->alive = false;
        shared_->polling = false;
        shared_->wake.notify_all();
        // A poll in flight may take up to its time-out: it is left to end on its own, and
        // finds nothing of this controller when it does.
        shared_->wake.wait_for(lock, std::chrono::seconds(1), [&] { return shared_->poller_done; });
    }
    if (poller_.joinable()) {
        std::lock_guard lock(shared_->mutex);
        if (shared_->poller_done)
            poller_.join();
        else
            poller_.detach();
    }
}

void LoginController::start() {
    if (session_.has_token()) {
        on_finish();
        return;
    }
    request_login_address();
}

template <typename R>
void LoginController::ask(std::function<R(AccountApi&)> call,
                          std::function<void(std::optional<R>, std::exception_ptr)> then) {
    // The call waits for the service on a thread of its own; its answer comes back as a posted
    // call, dropped once the controller is gone.
    std::thread([this, shared = shared_, dispatcher = &dispatcher_, config = config_,
                 call = std::move(call), then = std::move(then)]() mutable {
        std::optional<R> result;
        std::exception_ptr error;
        try {
            AccountApi api(config);
            result = call(api);
        } catch (...) {
            error = std::current_exception();
        }
        try {
            shared->post(*dispatcher, [this, shared, then = std::move(then),
                                       result = std::move(result), error]() mutable {
                if (shared->alive) then(std::move(result), error);
            });
        } catch (const std::exception& e) {
            log::warning("登录结果无法交给界面：{}", e.what());
        }
    }).detach();
}

void LoginController::request_login_address() {
    if (address_pending_) return;
    address_pending_ = true;
    ask<std::optional<LoginCode>>(
        [](AccountApi& api) { return api.request_login_code(); },
        [this](std::optional<std::optional<LoginCode>> answer, std::exception_ptr error) {
            address_pending_ = false;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    log::setup_logging().exception("获取登录二维码失败", e);
                }
                dialogs_.showerror("网络错误", "获取登录信息失败，请检查网络连接，然后重启软件。");
                return;
            }
            std::optional<LoginCode> code = answer ? std::move(*answer) : std::nullopt;
            // The page is shown in the window and may be handed to the browser: https only.
            if (!code || !http::is_https_url(code->url)) {
                log::error("未获取到有效的二维码URL或状态");
                dialogs_.showerror("登录失败",
                                   "无法获取登录二维码，请检查网络连接，然后重启软件。");
                return;
            }
            code_ = std::move(code);
            view_open_ = true;
            view_.show_login(*code_);
            start_polling();
        });
}

void LoginController::start_polling() {
    stop_polling();
    shared_->polling = true;
    shared_->attempts = 0;
    shared_->poller_done = false;
    // The poller owns copies of all it needs; it reaches the controller only through posted
    // calls, which check that the controller still exists.
    poller_ = std::thread([this, shared = shared_, dispatcher = &dispatcher_, config = config_,
                           state = code_->state, options = options_] {
        auto finish = [&] {
            std::lock_guard lock(shared->mutex);
            shared->poller_done = true;
            shared->wake.notify_all();
        };
        AccountApi api(config);
        while (shared->polling) {
            if (++shared->attempts > options.attempt_limit) {
                shared->polling = false;
                log::warning("登录等待超时，程序将退出");
                shared->post(*dispatcher, [this, shared] {
                    if (shared->alive && hooks_.quit) hooks_.quit();
                });
                return finish();
            }
            try {
                if (auto token = api.poll_token(state)) {
                    shared->post(*dispatcher, [this, shared, token = std::move(*token)] {
                        if (shared->alive && shared->polling) on_token(token);
                    });
                    return finish();
                }
            } catch (const std::exception& e) {
                log::warning("请求出错: {}", e.what());
            }
            std::unique_lock lock(shared->mutex);
            shared->wake.wait_for(lock, options.poll_interval, [&] { return !shared->polling; });
        }
        finish();
    });
}

void LoginController::stop_polling() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->polling = false;
    }
    shared_->wake.notify_all();
    if (poller_.joinable()) poller_.join();
}

void LoginController::on_token(const std::string& token) {
    stop_polling();
    session_.set_token(token);
    auto shared = shared_;
    dispatcher_.post_after(options_.finish_delay, [this, shared] {
        if (shared->alive) on_finish();
    });
}

void LoginController::on_finish() {
    const std::optional<std::string> token = session_.token();
    if (!token || token->empty()) {
        finish_with(std::nullopt, token);
        return;
    }
    ask<std::optional<UserInfo>>(
        [t = *token](AccountApi& api) { return api.fetch_profile(t); },
        [this, token](std::optional<std::optional<UserInfo>> user, std::exception_ptr) {
            finish_with(user ? std::move(*user) : std::nullopt, token);
        });
}

void LoginController::finish_with(std::optional<UserInfo> user,
                                  const std::optional<std::string>& token) {
    if (user) {
        try {
            store_.save_token(*token);
        } catch (const std::exception& e) {
            log::setup_logging().exception("保存token失败", e);
        }
        // The accepted token stays in memory when the store cannot give it back.
        const auto stored = store_.get_token();
        session_.set_token(stored && !stored->empty() ? stored : token);
        session_.set_user(user);
        close_frame();
        log::info("登录成功");
        if (hooks_.start_core) hooks_.start_core(*user);
        return;
    }
    if (!view_open_) {
        // The stored token at start-up was not accepted: a login code instead.
        request_login_address();
        return;
    }
    // A freshly scanned token that is refused: back to the stored one, and a new code.
    session_.set_token(store_.get_token());
    close_frame();
    auto shared = shared_;
    dispatcher_.post_after(options_.new_code_delay, [this, shared] {
        if (shared->alive) request_login_address();
    });
}

void LoginController::open_in_browser(const std::function<void(const std::string&)>& open) {
    // Only an https page reaches the system's opener, which would run anything else it knows.
    if (!code_ || !http::is_https_url(code_->url)) {
        dialogs_.showerror("错误", "无法获取登录二维码，请检查网络连接，然后重启软件。");
        return;
    }
    try {
        open(code_->url);
    } catch (const std::exception& e) {
        dialogs_.showerror("错误", std::string("无法打开默认浏览器。原因：") + e.what());
    }
}

void LoginController::close_frame() {
    stop_polling();
    if (!view_open_) return;
    view_open_ = false;
    try {
        view_.close_login();
    } catch (const std::exception& e) {
        log::setup_logging().exception("关闭登录界面时出错", e);
    }
}

std::unique_ptr<LoginController> begin_sign_in(LoginView& view, Dialogs& dialogs,
                                               Dispatcher& dispatcher, LoginHooks hooks,
                                               TokenManager& store, AccountSession& session,
                                               service::ServiceConfig config,
                                               LoginOptions options) {
    log::info("没有可用更新，执行下一步操作...");
    session.set_token(store.get_token());
    auto login = std::make_unique<LoginController>(view, dialogs, dispatcher, std::move(hooks),
                                                   store, session, std::move(config), options);
    login->start();
    return login;
}

}  // namespace varnel::account
