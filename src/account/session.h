#pragma once
// The signed-in state the application object holds in memory: the current token in clear
// (`existing_token`: empty or null when none) and the account profile (`user_info`). Any
// thread; a lock guards both.

#include <mutex>
#include <optional>
#include <string>

#include "account/account_api.h"

namespace varnel::account {

class AccountSession {
  public:
    std::optional<std::string> token() const {
        std::lock_guard lock(mutex_);
        return token_;
    }
    bool has_token() const {
        std::lock_guard lock(mutex_);
        return token_ && !token_->empty();
    }
    void set_token(std::optional<std::string> token) {
        std::lock_guard lock(mutex_);
        token_ = std::move(token);
    }
    std::optional<UserInfo> user() const {
        std::lock_guard lock(mutex_);
        return user_;
    }
    void set_user(std::optional<UserInfo> user) {
        std::lock_guard lock(mutex_);
        user_ = std::move(user);
    }

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> token_;
    std::optional<UserInfo> user_;
};

}  // namespace varnel::account
