// With --persist the stand-in keeps its sessions and backups in its folder across restarts.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hex_digest.h"
#include "stand_in/service.h"
#include "support/https_call.h"
#include "support/temp_dir.h"

namespace varnel::test {
namespace {

using nlohmann::json;

struct Running {
    stand_in::Service service;
    explicit Running(const stand_in::ServiceOptions& options) : service(options) {
        service.start();
    }

    HttpsReply call(const std::string& method, const std::string& url_or_path,
                    std::vector<std::pair<std::string, std::string>> headers = {},
                    std::string body = {}, std::vector<FormPart> form = {}) {
        HttpsCall c;
        c.method = method;
        c.url =
            url_or_path.rfind("https://", 0) == 0 ? url_or_path : service.base_url() + url_or_path;
        c.ca_file = service.ca_file();
        c.headers = std::move(headers);
        c.body = std::move(body);
        c.form = std::move(form);
        return https_call(c);
    }
};

TEST(StandInPersist, SessionsAndBackupsSurviveARestart) {
    TempDir dir;
    stand_in::ServiceOptions options;
    options.state_dir = dir / "state";
    options.secret = "persist-test-secret-0123456789";
    options.persist = true;
    const std::vector<std::pair<std::string, std::string>> control = {
        {"X-Control-Secret", options.secret}, {"Content-Type", "application/json"}};
    const std::string archive = "PK" + std::string(5000, 'a');
    std::string token, ca_before;
    long long id = 0;
    {
        Running a(options);
        token = json::parse(a.call("POST", "/__control/issue_token", control, "{}").body)["token"];
        const json sign =
            json::parse(a.call("GET", "/addons/vip/api.userfile/sign?type=game_ac_bak&ext=zip",
                               {{"token", token}})
                            .body)["data"];
        std::vector<FormPart> form;
        for (const char* f : {"key", "policy", "OSSAccessKeyId", "signature"})
            form.push_back({f, sign[f].get<std::string>(), "", ""});
        form.push_back({"success_action_status", "200", "", ""});
        form.push_back({"file", archive, "a.zip", "application/zip"});
        ASSERT_EQ(a.call("POST", sign["host"].get<std::string>() + "/", {}, {}, form).status, 200);
        const std::string confirm =
            fmt::format("oss_key={}&type=game_ac_bak&filename=a.zip&filesize={}&md5={}&sha256={}",
                        sign["key"].get<std::string>(), archive.size(),
                        hex_digest(archive, EVP_md5()), hex_digest(archive, EVP_sha256()));
        const json confirmed = json::parse(
            a.call("POST", "/addons/vip/api.userfile/confirm",
                   {{"token", token}, {"Content-Type", "application/x-www-form-urlencoded"}},
                   confirm)
                .body);
        ASSERT_EQ(confirmed["code"], 1) << confirmed.dump();
        id = confirmed["data"]["id"];
        ca_before = read_file(a.service.ca_file());
    }

    Running b(options);
    EXPECT_EQ(read_file(b.service.ca_file()), ca_before);  // the same authority
    EXPECT_EQ(b.call("POST", "/api/token/check", {{"token", token}}).status, 200);
    const json latest = json::parse(
        b.call("GET", "/addons/vip/api.userfile/latest?type=game_ac_bak", {{"token", token}}).body);
    EXPECT_EQ(latest["data"]["id"], id);
    const json info =
        json::parse(b.call("GET", fmt::format("/addons/vip/api.userfile/download?id={}", id),
                           {{"token", token}})
                        .body)["data"];
    const HttpsReply download = b.call("GET", info["oss_url"].get<std::string>());
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.body, archive);
    b.service.stop();

    // Without persisting, a restart starts empty.
    options.persist = false;
    Running c(options);
    EXPECT_EQ(c.call("POST", "/api/token/check", {{"token", token}}).status, 401);
}

}  // namespace
}  // namespace varnel::test
