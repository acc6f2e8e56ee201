#pragma once
// The login and token calls of the maker's web service. One AccountApi per thread (it owns an
// HTTP client). Failures throw AccountApiError or http::HttpError; no message ever holds the
// token.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/http_client.h"
#include "app/service_config.h"

namespace varnel::account {

class AccountApiError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The account profile of a signed-in user (`user_info`).
struct UserInfo {
    std::string id;  // shown as text
    std::string nickname;
};

struct LoginCode {
    std::string url;  // the login page
    std::string state;
};

inline constexpr const char* kLoginAddressPath = "/addons/cms/api.login/wxqrlogin";
inline constexpr const char* kTokenByStatePath = "/addons/cms/api.login/getTokenByState";
inline constexpr const char* kCheckPath = "/api/token/check";
inline constexpr const char* kRefreshPath = "/api/token/refresh";
inline constexpr const char* kLogoutPath = "/addons/cms/api.user/logout";
inline constexpr const char* kProfilePath = "/addons/cms/api.user/profile";

class AccountApi {
  public:
    explicit AccountApi(service::ServiceConfig config);

    // Nothing when the answer lacks the address or the state, or the address is not https.
    std::optional<LoginCode> request_login_code();
    // The token once issued; nothing while absent, empty or "null".
    std::optional<std::string> poll_token(const std::string& state);
    // The profile, or nothing when the token is not accepted (any failure counts as that).
    std::optional<UserInfo> fetch_profile(const std::string& token);
    // Seconds the token stays valid (0 when the answer does not say).
    std::int64_t check_token(const std::string& token);
    // The new token, or nothing when the answer holds none.
    std::optional<std::string> refresh_token(const std::string& token);
    // The HTTP status of the logout call.
    long logout(const std::string& token);

  private:
    nlohmann::json call(const std::string& method, const std::string& path,
                        const std::optional<std::string>& token, const std::string& json_body,
                        bool need_json = true);
    service::ServiceConfig config_;
    std::unique_ptr<http::Client> client_;
};

}  // namespace varnel::account
