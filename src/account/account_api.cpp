#include "account/account_api.h"

#include <cmath>

#include <fmt/format.h>

namespace varnel::account {
namespace {

using nlohmann::json;

constexpr std::chrono::seconds kTimeout{60};

// The `data` object of an answer; null when it is absent or no object.
const json* data_of(const json& answer) {
    if (!answer.is_object()) return nullptr;
    const auto it = answer.find("data");
    if (it == answer.end() || !it->is_object()) return nullptr;
    return &*it;
}

std::optional<std::string> text_member(const json* object, const char* key) {
    if (!object) return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

AccountApi::AccountApi(service::ServiceConfig config)
    : config_(std::move(config)),
      client_(
          std::make_unique<http::Client>(http::ClientOptions{config_.ca_file, "VarnelUpdater"})) {}

json AccountApi::call(const std::string& method, const std::string& path,
                      const std::optional<std::string>& token, const std::string& json_body,
                      bool need_json) {
    http::Request request;
    request.method = method;
    request.url = config_.base_url + path;
    request.read_timeout = kTimeout;
    request.total_timeout = kTimeout;
    if (token) request.headers.push_back({"token", *token});
    if (!json_body.empty()) {
        request.body = json_body;
        request.headers.push_back({"Content-Type", "application/json"});
    }
    const http::Response response = client_->send(request, 1u << 20);
    if (!response.ok()) throw AccountApiError(fmt::format("HTTP {}", response.status));
    if (!need_json) return json();
    // Parsed without exceptions: a parser message would quote the body, which may hold a token.
    json answer = json::parse(response.body, nullptr, false);
    if (answer.is_discarded()) throw AccountApiError("返回内容不是有效的JSON");
    return answer;
}

std::optional<LoginCode> AccountApi::request_login_code() {
    const json answer = call("POST", kLoginAddressPath, std::nullopt, json{{"code", ""}}.dump());
    const json* data = data_of(answer);
    const json* qrmap = nullptr;
    if (data && data->contains("qrmap") && (*data)["qrmap"].is_object()) qrmap = &(*data)["qrmap"];
    auto url = text_member(qrmap, "url");
    auto state = text_member(qrmap, "state");
    if (!url || !state || url->empty() || state->empty()) return std::nullopt;
    // The page is shown in the web view and handed to the browser: a local file or a plain
    // http page from a tampered answer is no login page.
    if (!http::is_https_url(*url)) return std::nullopt;
    return LoginCode{std::move(*url), std::move(*state)};
}

std::optional<std::string> AccountApi::poll_token(const std::string& state) {
    const json answer =
        call("POST", kTokenByStatePath, std::nullopt, json{{"state", state}}.dump());
    auto token = text_member(data_of(answer), "token");
    if (!token || token->empty() || *token == "null") return std::nullopt;
    return token;
}

std::optional<UserInfo> AccountApi::fetch_profile(const std::string& token) {
    try {
        const json answer = call("GET", kProfilePath, token, {});
        if (!answer.is_object() || answer.value("code", json()) != 1) return std::nullopt;
        const json* data = data_of(answer);
        if (!data || !data->contains("id") || !data->contains("nickname")) return std::nullopt;
        const json& id = (*data)["id"];
        const json& nickname = (*data)["nickname"];
        if (!(id.is_string() || id.is_number_integer()) || !nickname.is_string())
            return std::nullopt;
        return UserInfo{id.is_string() ? id.get<std::string>() : id.dump(),
                        nickname.get<std::string>()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::int64_t AccountApi::check_token(const std::string& token) {
    const json answer = call("POST", kCheckPath, token, {});
    if (!answer.is_object()) throw AccountApiError("返回内容不是JSON对象");
    const auto data = answer.find("data");
    if (data == answer.end()) return 0;
    if (!data->is_object()) throw AccountApiError("data 不是对象");
    const auto expires = data->find("expires_in");
    if (expires == data->end()) return 0;
    if (expires->is_number_integer()) return expires->get<std::int64_t>();
    if (expires->is_number_float() && std::isfinite(expires->get<double>()))
        return static_cast<std::int64_t>(expires->get<double>());
    throw AccountApiError("expires_in 不是数字");
}

std::optional<std::string> AccountApi::refresh_token(const std::string& token) {
    const json answer = call("POST", kRefreshPath, token, {});
    auto fresh = text_member(data_of(answer), "token");
    if (!fresh || fresh->empty()) return std::nullopt;
    return fresh;
}

long AccountApi::logout(const std::string& token) {
    http::Request request;
    request.method = "GET";
    request.url = config_.base_url + kLogoutPath;
    request.read_timeout = kTimeout;
    request.total_timeout = kTimeout;
    request.headers.push_back({"token", token});
    return client_->send(request, 1u << 20).status;
}

}  // namespace varnel::account
