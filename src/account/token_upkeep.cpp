#include "account/token_upkeep.h"

#include <optional>
#include <random>

#include "app/log.h"

namespace varnel::account {

struct TokenUpkeep::Shared {
    std::mutex mutex;  // guards the timers and the armed delay
    UiTimer first;
    std::unique_ptr<DelayedCall> next;
    std::chrono::milliseconds armed{0};
    std::atomic<bool> alive{true};
    std::atomic<bool> stopped{false};
    std::atomic<bool> error_state{false};
};

namespace {

int random_jitter() {
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(1, 60)(engine);
}

}  // namespace

TokenUpkeep::TokenUpkeep(Dispatcher& dispatcher, TokenManager& store, AccountSession& session,
                         service::ServiceConfig config, UpkeepCallbacks callbacks,
                         UpkeepOptions options)
    : dispatcher_(dispatcher),
      store_(store),
      session_(session),
      config_(std::move(config)),
      callbacks_(std::move(callbacks)),
      options_(std::move(options)),
      shared_(std::make_shared<Shared>()) {
    if (!options_.jitter_seconds) options_.jitter_seconds = random_jitter;
}

TokenUpkeep::~TokenUpkeep() {
    stop();
    shared_->alive = false;
    // A check already running on a timer thread finishes its call; wait for it.
    std::unique_ptr<DelayedCall> next;
    {
        std::lock_guard lock(shared_->mutex);
        next = std::move(shared_->next);
    }
    if (next) next->wait(std::chrono::milliseconds(150'000));
}

std::chrono::milliseconds TokenUpkeep::next_delay() {
    return options_.period + std::chrono::seconds(options_.jitter_seconds());
}

bool TokenUpkeep::error_state() const { return shared_->error_state.load(); }

std::chrono::milliseconds TokenUpkeep::armed_delay() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->armed;
}

void TokenUpkeep::start() {
    shared_->stopped = false;
    const auto delay = next_delay();
    std::lock_guard lock(shared_->mutex);
    shared_->first.cancel();
    shared_->armed = delay;
    auto shared = shared_;
    shared_->first = UiTimer::arm(dispatcher_, delay, [this, shared] {
        if (shared->alive && !shared->stopped) polling_check_token();
    });
}

void TokenUpkeep::stop() {
    shared_->stopped = true;
    std::lock_guard lock(shared_->mutex);
    shared_->first.cancel();
    if (shared_->next) shared_->next->cancel();
}

void TokenUpkeep::arm_on_timer_thread() {
    const auto delay = next_delay();
    std::lock_guard lock(shared_->mutex);
    if (shared_->stopped) return;
    if (shared_->next) shared_->next->cancel();
    shared_->armed = delay;
    auto shared = shared_;
    // The previous handle may be the thread running this very check: it is only replaced.
    shared_->next = std::make_unique<DelayedCall>(delay, [this, shared] {
        if (shared->alive && !shared->stopped) polling_check_token();
    });
    shared_->next->start();
}

void TokenUpkeep::polling_check_token(int attempts) {
    AccountApi api(config_);
    for (int left = attempts; left > 0; --left) {
        log::info("开始检查token剩余有效期");
        try {
            const std::int64_t remaining = api.check_token(session_.token().value_or(""));
            log::info("token有效期剩余{}秒", remaining);
            if (remaining < kRefreshThreshold) refresh_token();
            arm_on_timer_thread();
            return;
        } catch (const std::exception& e) {
            log::warning("token检查失败：{}", e.what());
        }
    }
    log::error("token检查连续{}次失败，进入错误状态", attempts);
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->error_state.exchange(true)) return;
    }
    auto shared = shared_;
    dispatcher_.post([this, shared] {
        if (shared->alive) callbacks_.enter_error_state();
    });
}

bool TokenUpkeep::refresh_token() {
    log::info("开始刷新token");
    try {
        AccountApi api(config_);
        const std::optional<std::string> previous = session_.token();
        const auto fresh = api.refresh_token(previous.value_or(""));
        if (!fresh) return false;
        session_.set_token(fresh);
        if (!api.fetch_profile(*fresh)) {
            session_.set_token(previous);
            log::warning("token更新失败：新token无法获取账号信息");
            return false;
        }
        store_.save_token(*fresh);
        const auto stored = store_.get_token();
        session_.set_token(stored && !stored->empty() ? stored : fresh);
        log::info("token更新成功");
        return true;
    } catch (const std::exception& e) {
        log::warning("token更新失败：{}", e.what());
        return false;
    }
}

void TokenUpkeep::logout() {
    try {
        AccountApi api(config_);
        api.logout(session_.token().value_or(""));
        log::info("账号登出");
    } catch (const std::exception& e) {
        log::warning("登出请求失败：{}", e.what());
    }
    try {
        store_.clear_token();
    } catch (const std::exception& e) {
        log::setup_logging().exception("清除token失败", e);
    }
    session_.set_token(std::nullopt);
    session_.set_user(std::nullopt);
    stop();
    if (callbacks_.restart) callbacks_.restart();
}

}  // namespace varnel::account
