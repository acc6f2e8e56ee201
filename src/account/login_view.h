#pragma once
// The login view as the sign-in controller (LoginController) sees it: shown for one login code,
// closed when the sign-in ends. The window implements it and draws what it is given; interface
// thread only.

#include "account/account_api.h"

namespace varnel::account {

class LoginView {
  public:
    virtual ~LoginView() = default;
    // Shows the service's login page for `code` (replacing one shown before).
    virtual void show_login(const LoginCode& code) = 0;
    virtual void close_login() = 0;
};

}  // namespace varnel::account
