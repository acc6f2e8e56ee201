#include "account/token_upkeep.h"

#include <mutex>
#include <optional>
#include <random>
#include <thread>

#include "app/log.h"

namespace varnel::account {
namespace {

int random_jitter() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, 60)(engine);
}

}  // namespace

// Everything a check needs, shared with the timer threads that run later checks.
struct TokenUpkeep::Impl : std::enable_shared_from_this<Impl> {
    Dispatcher& dispatcher;
    TokenManager& store;
    AccountSession& session;
    const service::ServiceConfig config;
    const UpkeepCallbacks callbacks;
    UpkeepOptions options;

    std::mutex timers_mutex;  // the timers and the armed delay
    UiTimer first;
    std::unique_ptr<DelayedCall> next;
    std::chrono::milliseconds armed{0};
    std::atomic<bool> stopped{false};
    std::atomic<bool> error_state{false};
    bool logout_running = false;  // interface thread only

    // Held while the store, the session or the dispatcher is used, and while `alive` is
    // cleared: once the owner is gone, a timer thread touches none of them.
    std::mutex use_mutex;
    bool alive = true;

    Impl(Dispatcher& d, TokenManager& s, AccountSession& a, service::ServiceConfig c,
         UpkeepCallbacks cb, UpkeepOptions o)
        : dispatcher(d),
          store(s),
          session(a),
          config(std::move(c)),
          callbacks(std::move(cb)),
          options(std::move(o)) {
        if (!options.jitter_seconds) options.jitter_seconds = random_jitter;
    }

    template <typename F>
    bool guarded(F&& f) {
        std::lock_guard lock(use_mutex);
        if (!alive) return false;
        f();
        return true;
    }

    std::chrono::milliseconds next_delay() {
        return options.period + options.jitter_unit * options.jitter_seconds();
    }

    void arm_on_timer_thread() {
        const auto delay = next_delay();
        std::lock_guard lock(timers_mutex);
        if (stopped) return;
        if (next) next->cancel();
        armed = delay;
        // The previous handle may be the thread running this very check: it is only replaced.
        next = std::make_unique<DelayedCall>(delay, [self = shared_from_this()] {
            if (!self->stopped) self->check(kCheckAttempts);
        });
        next->start();
    }

    void check(int attempts) {
        AccountApi api(config);
        for (int left = attempts; left > 0; --left) {
            std::optional<std::string> token;
            if (!guarded([&] { token = session.token(); })) return;
            log::info("开始检查token剩余有效期");
            try {
                const std::int64_t remaining = api.check_token(token.value_or(""));
                log::info("token有效期剩余{}秒", remaining);
                if (remaining < kRefreshThreshold) refresh(api);
                arm_on_timer_thread();
                return;
            } catch (const std::exception& e) {
                log::warning("token检查失败：{}", e.what());
            }
        }
        log::error("token检查连续{}次失败，进入错误状态", attempts);
        if (error_state.exchange(true)) return;
        guarded([&] {
            dispatcher.post([self = shared_from_this()] {
                bool alive;
                {
                    std::lock_guard lock(self->use_mutex);
                    alive = self->alive;
                }
                // Outside the lock: the error state may well end the owner.
                if (alive && self->callbacks.enter_error_state) self->callbacks.enter_error_state();
            });
        });
    }

    bool refresh(AccountApi& api) {
        log::info("开始刷新token");
        try {
            std::optional<std::string> previous;
            if (!guarded([&] { previous = session.token(); })) return false;
            const auto fresh = api.refresh_token(previous.value_or(""));
            if (!fresh) return false;
            // The new token is current while its profile is looked up.
            if (!guarded([&] { session.set_token(fresh); })) return false;
            if (!api.fetch_profile(*fresh)) {
                guarded([&] { session.set_token(previous); });
                log::warning("token更新失败：新token无法获取账号信息");
                return false;
            }
            bool saved = false;
            guarded([&] {
                store.save_token(*fresh);
                const auto stored = store.get_token();
                session.set_token(stored && !stored->empty() ? stored : fresh);
                saved = true;
            });
            if (saved) log::info("token更新成功");
            return saved;
        } catch (const std::exception& e) {
            log::warning("token更新失败：{}", e.what());
            return false;
        }
    }

    // The local half of a logout, on the interface thread.
    void forget_and_restart() {
        try {
            store.clear_token();
        } catch (const std::exception& e) {
            log::setup_logging().exception("清除token失败", e);
        }
        session.set_token(std::nullopt);
        session.set_user(std::nullopt);
        // A restart that cannot start the new instance leaves this one running: the player
        // may log out again.
        if (!callbacks.restart || !callbacks.restart()) logout_running = false;
    }

    void stop() {
        stopped = true;
        std::lock_guard lock(timers_mutex);
        first.cancel();
        if (next) next->cancel();
    }
};

TokenUpkeep::TokenUpkeep(Dispatcher& dispatcher, TokenManager& store, AccountSession& session,
                         service::ServiceConfig config, UpkeepCallbacks callbacks,
                         UpkeepOptions options)
    : impl_(std::make_shared<Impl>(dispatcher, store, session, std::move(config),
                                   std::move(callbacks), std::move(options))) {}

TokenUpkeep::~TokenUpkeep() {
    impl_->stop();
    std::lock_guard lock(impl_->use_mutex);
    impl_->alive = false;
}

bool TokenUpkeep::error_state() const { return impl_->error_state.load(); }

std::chrono::milliseconds TokenUpkeep::armed_delay() const {
    std::lock_guard lock(impl_->timers_mutex);
    return impl_->armed;
}

void TokenUpkeep::start() {
    impl_->stopped = false;
    const auto delay = impl_->next_delay();
    std::lock_guard lock(impl_->timers_mutex);
    impl_->first.cancel();
    impl_->armed = delay;
    impl_->first = UiTimer::arm(impl_->dispatcher, delay, [weak = std::weak_ptr<Impl>(impl_)] {
        auto self = weak.lock();
        if (!self || self->stopped) return;
        // Timed here, run on a worker: the check may wait for the service up to three times.
        std::lock_guard lock(self->timers_mutex);
        if (self->stopped) return;
        self->next = std::make_unique<DelayedCall>(std::chrono::milliseconds(0), [self] {
            if (!self->stopped) self->check(kCheckAttempts);
        });
        self->next->start();
    });
}

void TokenUpkeep::stop() { impl_->stop(); }

void TokenUpkeep::polling_check_token(int attempts) { impl_->check(attempts); }

bool TokenUpkeep::refresh_token() {
    AccountApi api(impl_->config);
    return impl_->refresh(api);
}

bool TokenUpkeep::logout_running() const { return impl_->logout_running; }

void TokenUpkeep::logout() {
    // Each press would otherwise start its own request and, with it, its own restart.
    if (impl_->logout_running) return;
    impl_->logout_running = true;
    stop();
    std::optional<std::string> token;
    if (!impl_->guarded([&] { token = impl_->session.token(); })) return;
    std::thread([self = impl_, token = std::move(token)] {
        try {
            AccountApi api(self->config);
            api.logout(token.value_or(""));
            log::info("账号登出");
        } catch (const std::exception& e) {
            log::warning("登出请求失败：{}", e.what());
        }
        self->guarded([&] {
            // A closed event loop means the program is ending anyway.
            try {
                self->dispatcher.post([self] {
                    bool alive;
                    {
                        std::lock_guard lock(self->use_mutex);
                        alive = self->alive;
                    }
                    if (alive) self->forget_and_restart();
                });
            } catch (const std::exception& e) {
                log::warning("登出后无法重启：{}", e.what());
            }
        });
    }).detach();
}

}  // namespace varnel::account
