#pragma once
// The token's upkeep while the program runs after sign-in: a check every 900 s plus a random
// 1 to 60 s, three attempts back to back before the error state, a refresh when less than a
// day is left, and the logout that always forgets the stored token. start/stop/logout on the
// interface thread; every network call runs on a thread of its own (the first check is timed
// by the interface thread's timer, then handed to a worker), so a slow service never holds
// the interface.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "account/account_api.h"
#include "account/session.h"
#include "account/token_manager.h"
#include "app/delayed_call.h"
#include "app/dispatcher.h"
#include "app/service_config.h"
#include "app/timers.h"

namespace varnel::account {

inline constexpr std::chrono::seconds checkTokenTime{900};
inline constexpr std::int64_t kRefreshThreshold = 86400;
inline constexpr int kCheckAttempts = 3;

struct UpkeepCallbacks {
    std::function<void()> enter_error_state;  // interface thread; stop timers, offer restart
    // Interface thread, after logout; false when the new instance could not be started.
    std::function<bool()> restart;
};

struct UpkeepOptions {
    std::chrono::milliseconds period = checkTokenTime;
    // Whole units added to every period; 1 to 60 drawn at random unless replaced.
    std::function<int()> jitter_seconds;
    std::chrono::milliseconds jitter_unit{1000};
};

class TokenUpkeep {
  public:
    // `store`, `session` and `dispatcher` must outlive this object; a check still running on a
    // timer thread when it goes touches none of them afterwards.
    TokenUpkeep(Dispatcher& dispatcher, TokenManager& store, AccountSession& session,
                service::ServiceConfig config, UpkeepCallbacks callbacks,
                UpkeepOptions options = {});
    ~TokenUpkeep();
    TokenUpkeep(const TokenUpkeep&) = delete;
    TokenUpkeep& operator=(const TokenUpkeep&) = delete;

    // Arms the first check on the interface thread's timer.
    void start();
    // Cancels the armed check.
    void stop();

    // One check with its retries, on the calling thread; re-arms the timer after a success.
    void polling_check_token(int attempts = kCheckAttempts);
    // One refresh; true when a new token became current and stored.
    bool refresh_token();
    // Tells the service on a worker, then, on the interface thread, always clears the stored
    // token and restarts the program (also when the service is down or slow to answer). A
    // call while one runs does nothing; a restart that fails ends the logout.
    void logout();
    bool logout_running() const;

    // The delay of the check armed last.
    std::chrono::milliseconds armed_delay() const;
    bool error_state() const;

  private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace varnel::account
