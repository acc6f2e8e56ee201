#pragma once
// The sign-in flow behind the login view, without the view: the stored token is tried first;
// otherwise a login address and state are requested, the state is polled on a worker every
// 1.5 s up to 400 times, and a token that arrives is accepted once its account profile can be
// obtained. Interface thread only: every call to the service (the address, the profile, the
// polls) runs on a worker and reports through the dispatcher, so a slow service never holds
// the interface.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "account/account_api.h"
#include "account/login_view.h"
#include "account/session.h"
#include "account/token_manager.h"
#include "app/dialogs.h"
#include "app/dispatcher.h"
#include "app/service_config.h"

namespace varnel::account {

// What follows the sign-in; called on the interface thread, an empty hook is skipped.
struct LoginHooks {
    std::function<void(const UserInfo&)> start_core;  // the token was accepted
    std::function<void()> quit;                       // nobody signed in in time
};

struct LoginOptions {
    std::chrono::milliseconds poll_interval{1500};
    int attempt_limit = 400;
    std::chrono::milliseconds finish_delay{500};    // token received -> on_finish
    std::chrono::milliseconds new_code_delay{500};  // token refused -> new login address
};

class LoginController {
  public:
    LoginController(LoginView& view, Dialogs& dialogs, Dispatcher& dispatcher, LoginHooks hooks,
                    TokenManager& store, AccountSession& session, service::ServiceConfig config,
                    LoginOptions options = {});
    ~LoginController();
    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    // Tries the session's token; asks for a login address when it is not accepted.
    void start();
    // Looks up the profile of the session's token; accepted, the core starts; refused, a
    // login code is shown (a new one when a view was open).
    void on_finish();
    // Requests a login address; builds the view and starts polling when it comes (an https
    // address only). A request already under way is not repeated.
    void request_login_address();
    // Removes the login view (once per view) and stops polling.
    void close_frame();
    // The browser button: opens the login page with `open` (which throws on failure) or
    // explains why it cannot. Polling goes on either way.
    void open_in_browser(const std::function<void(const std::string& url)>& open);

    const std::optional<LoginCode>& login_code() const { return code_; }
    bool view_open() const { return view_open_; }
    bool polling() const;
    int attempts() const;

  private:
    struct Shared;
    void start_polling();
    void stop_polling();
    void on_token(const std::string& token);
    void finish_with(std::optional<UserInfo> user, const std::optional<std::string>& token);
    template <typename R>
    void ask(std::function<R(AccountApi&)> call,
             std::function<void(std::optional<R>, std::exception_ptr)> then);

    LoginView& view_;
    Dialogs& dialogs_;
    Dispatcher& dispatcher_;
    LoginHooks hooks_;
    TokenManager& store_;
    AccountSession& session_;
    service::ServiceConfig config_;
    LoginOptions options_;
    bool address_pending_ = false;
    std::optional<LoginCode> code_;
    bool view_open_ = false;
    std::shared_ptr<Shared> shared_;
    std::thread poller_;
};

// The hand-over from start-up once the update check found no update (interface thread):
// reads the stored token into the session and starts the sign-in flow, which either accepts
// that token at once or shows a login code.
std::unique_ptr<LoginController> begin_sign_in(LoginView& view, Dialogs& dialogs,
                                               Dispatcher& dispatcher, LoginHooks hooks,
                                               TokenManager& store, AccountSession& session,
                                               service::ServiceConfig config,
                                               LoginOptions options = {});

}  // namespace varnel::account
