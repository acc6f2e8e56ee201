// The stand-in web service, started as its own process and spoken to over verified HTTPS.

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hex_digest.h"
#include "support/https_call.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace varnel::test {
namespace {

using nlohmann::json;

// Member names and contents of a ZIP archive held in memory.
std::map<std::string, std::string> zip_members(const std::string& bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    if (!archive) {
        if (src) zip_source_free(src);
        throw std::runtime_error("not a ZIP archive");
    }
    std::map<std::string, std::string> members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        std::string content(st.size, '\0');
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        if (f) {
            zip_fread(f, content.data(), st.size);
            zip_fclose(f);
        }
        members[st.name] = content;
    }
    zip_close(archive);
    return members;
}

class StandInTest : public ::testing::Test {
  protected:
    StandInService service;

    HttpsReply get(const std::string& path,
                   std::vector<std::pair<std::string, std::string>> headers = {}) {
        HttpsCall call;
        call.url = path.rfind("https://", 0) == 0 ? path : service.base_url() + path;
        call.ca_file = service.ca_file();
        call.headers = std::move(headers);
        return https_call(call);
    }
    HttpsReply post_json(const std::string& path, const json& body,
                         std::vector<std::pair<std::string, std::string>> headers = {}) {
        HttpsCall call;
        call.method = "POST";
        call.url = service.base_url() + path;
        call.ca_file = service.ca_file();
        call.headers = std::move(headers);
        call.headers.emplace_back("Content-Type", "application/json");
        call.body = body.is_null() ? std::string() : body.dump();
        return https_call(call);
    }
    static json body_of(const HttpsReply& r) { return json::parse(r.body); }
};

TEST_F(StandInTest, RefusesClientsThatDoNotTrustItsAuthority) {
    HttpsCall call;
    call.url = service.base_url() + "/addons/cms/api.archives/index?channel=24";
    const HttpsReply untrusted = https_call(call);  // the system store only
    EXPECT_NE(untrusted.curl_code, 0);
    EXPECT_EQ(untrusted.status, 0);

    call.ca_file = service.ca_file();
    const HttpsReply trusted = https_call(call);
    ASSERT_EQ(trusted.curl_code, 0) << trusted.error;
    EXPECT_EQ(trusted.status, 200);
    // The certificate also names localhost and the two storage hosts.
    for (const std::string host : {"localhost", "upload.localhost", "download.localhost"}) {
        call.url = fmt::format("https://{}:{}/", host, service.port());
        const HttpsReply r = https_call(call);
        EXPECT_EQ(r.curl_code, 0) << host << ": " << r.error;
    }
}

TEST_F(StandInTest, ListensOnLoopbackOnly) {
    // /proc/net/tcp lists listening sockets (state 0A) as hex address:port.
    std::ifstream tcp("/proc/net/tcp");
    std::string line, listening;
    const std::string port = fmt::format(":{:04X}", service.port());
    while (std::getline(tcp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.size() > port.size() &&
            local.substr(local.size() - port.size()) == port)
            listening += local + " ";
    }
    EXPECT_EQ(listening, "0100007F" + port + " ");

    // The program itself refuses any address that is not loopback.
    for (const char* bind : {"0.0.0.0", "192.168.1.10", "::"}) {
        TempDir dir;
        const std::string cmd = fmt::format("'{}' --state-dir '{}' --bind '{}' >/dev/null 2>&1",
                                            VARNEL_STAND_IN_EXE, dir.path().string(), bind);
        const int status = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << bind;
    }
}

TEST_F(StandInTest, ControlEndpointNeedsTheSecret) {
    for (const auto& headers : std::vector<std::vector<std::pair<std::string, std::string>>>{
             {},
             {{"X-Control-Secret", "not-the-secret-not-the-secret"}},
             {{"X-Control-Secret", ""}}}) {
        const HttpsReply r = post_json("/__control/issue_token", json::object(), headers);
        EXPECT_EQ(r.status, 403) << r.body;
        EXPECT_EQ(r.body.find("token\":"), std::string::npos);
    }
    EXPECT_FALSE(service.issue_token().empty());
}

TEST_F(StandInTest, ProgramListAndPackage) {
    service.set_scenario({{"program", {{"version", "2.9.1"}}}});
    const HttpsReply r =
        get("/addons/cms/api.archives/index?channel=24", {{"Referer", service.base_url()}});
    ASSERT_EQ(r.status, 200);
    const json body = body_of(r);
    EXPECT_EQ(body["code"], 1);
    const json& entry = body["data"]["pageList"]["data"][0];
    EXPECT_EQ(entry["version"], "2.9.1");
    const std::string url = entry["downloadurl_list"][0]["url"];
    ASSERT_EQ(url.rfind(service.base_url() + "/", 0), 0u) << url;

    const HttpsReply package = get(url);
    ASSERT_EQ(package.status, 200);
    EXPECT_EQ(hex_digest(package.body, EVP_sha256()), entry["sha256"]);
    const auto members = zip_members(package.body);
    EXPECT_TRUE(members.count("VarnelUpdater/VarnelUpdater.exe"));
    EXPECT_TRUE(members.count("VarnelUpdater/_internal/updater/updater.exe"));

    // No token is needed for the program list; another channel lists nothing.
    const json other = body_of(get("/addons/cms/api.archives/index?channel=7"));
    EXPECT_TRUE(other["data"]["pageList"]["data"].empty());
}

TEST_F(StandInTest, AddonListNeedsTokenAndNamesBuiltPackages) {
    TempDir source;
    write_file(source / "Corvane.toc", "## Interface: 110002\n## Version: 3.4.5\n");
    write_file(source / "Core" / "main.lua", "print('hi')\n");
    service.set_scenario(
        {{"addons",
          {{{"name", "Corvane"}, {"version", "3.4.5"}, {"source_dir", source.path().string()}},
           {{"name", "VarnelX"}, {"version", "2.0.10"}, {"relative_url", true}},
           {{"raw",
             {{"diyname", "Ostravel"},
              {"version", "1.02.3"},
              {"downloadurl_list", json::array()}}}}}}});

    EXPECT_EQ(get("/addons/cms/api.archives2/index?channel=12").status, 401);
    EXPECT_EQ(get("/addons/cms/api.archives2/index?channel=12", {{"token", "made-up"}}).status,
              401);

    const std::string token = service.issue_token();
    const HttpsReply r = get("/addons/cms/api.archives2/index?channel=12", {{"token", token}});
    ASSERT_EQ(r.status, 200) << r.body;
    const json list = body_of(r)["data"]["pageList"]["data"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["diyname"], "Corvane");
    EXPECT_EQ(list[0]["version"], "3.4.5");
    EXPECT_EQ(list[1]["downloadurl_list"][0]["url"], "/files/addons/VarnelX-v2.0.10.zip");
    EXPECT_EQ(list[2], (json{{"diyname", "Ostravel"},
                             {"version", "1.02.3"},
                             {"downloadurl_list", json::array()}}));

    const auto members = zip_members(get(list[0]["downloadurl_list"][0]["url"]).body);
    EXPECT_EQ(members.at("Corvane/Corvane.toc"), "## Interface: 110002\n## Version: 3.4.5\n");
    EXPECT_EQ(members.at("Corvane/Core/main.lua"), "print('hi')\n");
    EXPECT_TRUE(members.count("Corvane/Core/"));
    for (const auto& [name, content] : members) EXPECT_EQ(name.rfind("Corvane/", 0), 0u) << name;

    const auto built = zip_members(get("/files/addons/VarnelX-v2.0.10.zip").body);
    EXPECT_NE(built.at("VarnelX/VarnelX.toc").find("## Version: 2.0.10\n"), std::string::npos);
}

TEST_F(StandInTest, RangeResumesWithExactlyTheMissingBytes) {
    service.set_scenario({{"addons", {{{"name", "Corvane"}, {"version", "1.0.0"}}}}});
    const std::string path = "/files/addons/Corvane-v1.0.0.zip";
    const HttpsReply whole = get(path);
    ASSERT_EQ(whole.status, 200);
    const std::size_t n = whole.body.size();
    ASSERT_GT(n, 100u);
    EXPECT_EQ(whole.header("Content-Length"), std::to_string(n));

    for (std::size_t offset : {std::size_t{1}, std::size_t{100}, n - 1}) {
        const HttpsReply part = get(path, {{"Range", fmt::format("bytes={}-", offset)}});
        EXPECT_EQ(part.status, 206);
        EXPECT_EQ(part.header("Content-Range"), fmt::format("bytes {}-{}/{}", offset, n - 1, n));
        EXPECT_EQ(part.header("Content-Length"), std::to_string(n - offset));
        EXPECT_EQ(part.body, whole.body.substr(offset));
    }
    // A server that ignores Range: the whole package with 200, once.
    service.inject_fault({{"path", path}, {"ignore_range", true}});
    const HttpsReply ignored = get(path, {{"Range", "bytes=100-"}});
    EXPECT_EQ(ignored.status, 200);
    EXPECT_FALSE(ignored.header("Content-Range"));
    EXPECT_EQ(ignored.body, whole.body);
    EXPECT_EQ(get(path, {{"Range", "bytes=100-"}}).status, 206);

    for (std::size_t offset : {n, n + 5000}) {
        const HttpsReply past = get(path, {{"Range", fmt::format("bytes={}-", offset)}});
        EXPECT_EQ(past.status, 416);
        EXPECT_EQ(past.header("Content-Range"), fmt::format("bytes */{}", n));
        EXPECT_TRUE(past.body.empty());
    }
    EXPECT_EQ(get("/files/addons/Missing-v1.0.0.zip").status, 404);
}

TEST_F(StandInTest, SignInFlowWithTheServedLoginPage) {
    const HttpsReply login = post_json("/addons/cms/api.login/wxqrlogin", {{"code", ""}});
    ASSERT_EQ(login.status, 200);
    const json qrmap = body_of(login)["data"]["qrmap"];
    const std::string url = qrmap["url"], state = qrmap["state"];
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(url.rfind(service.base_url() + "/", 0), 0u) << url;

    auto poll = [&] {
        return body_of(post_json("/addons/cms/api.login/getTokenByState", {{"state", state}}));
    };
    EXPECT_EQ(poll()["data"]["token"], "null");
    EXPECT_EQ(poll()["data"]["token"], "null");

    const HttpsReply page = get(url);
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<svg"), std::string::npos);
    EXPECT_NE(page.body.find("id=\"scan\""), std::string::npos);
    EXPECT_NE(page.body.find(state), std::string::npos);

    // The page's button: a form post of the state.
    HttpsCall scan;
    scan.method = "POST";
    scan.url = service.base_url() + "/login/scan";
    scan.ca_file = service.ca_file();
    scan.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    scan.body = "state=" + state;
    EXPECT_EQ(https_call(scan).status, 303);
    EXPECT_EQ(get(url).body.find("id=\"scan\""), std::string::npos);

    const json issued = poll();
    const std::string token = issued["data"]["token"];
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(poll()["data"]["token"], token);  // the same token on later polls

    const json unknown =
        body_of(post_json("/addons/cms/api.login/getTokenByState", {{"state", "nope"}}));
    EXPECT_NE(unknown["code"], 1);
    EXPECT_TRUE(unknown["data"].is_null());

    const HttpsReply profile = get("/addons/cms/api.user/profile", {{"token", token}});
    ASSERT_EQ(profile.status, 200);
    EXPECT_EQ(body_of(profile)["data"], (json{{"id", 10086}, {"nickname", "测试玩家"}}));
}

TEST_F(StandInTest, TokenCheckRefreshExpiryAndLogout) {
    const std::string token = service.issue_token();
    auto check = [&](const std::string& t) {
        return post_json("/api/token/check", nullptr, {{"token", t}});
    };

    const HttpsReply ok = check(token);
    ASSERT_EQ(ok.status, 200);
    const auto left = body_of(ok)["data"]["expires_in"].get<long long>();
    EXPECT_GT(left, 30LL * 24 * 3600 - 60);
    EXPECT_LE(left, 30LL * 24 * 3600);

    service.expire_token(token, 3600);
    const auto soon = body_of(check(token))["data"]["expires_in"].get<long long>();
    EXPECT_GT(soon, 3500);
    EXPECT_LE(soon, 3600);

    const HttpsReply refreshed = post_json("/api/token/refresh", nullptr, {{"token", token}});
    ASSERT_EQ(refreshed.status, 200);
    const std::string fresh = body_of(refreshed)["data"]["token"];
    EXPECT_NE(fresh, token);
    EXPECT_GT(body_of(check(fresh))["data"]["expires_in"].get<long long>(), 3600);

    service.expire_token(token, 0);
    const HttpsReply expired = check(token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(body_of(expired)["code"], 401);
    EXPECT_EQ(post_json("/api/token/refresh", nullptr, {{"token", token}}).status, 401);
    EXPECT_EQ(get("/addons/cms/api.user/profile", {{"token", token}}).status, 401);

    EXPECT_EQ(get("/addons/cms/api.user/logout", {{"token", fresh}}).status, 200);
    EXPECT_EQ(check(fresh).status, 401);
    EXPECT_EQ(get("/addons/cms/api.user/profile", {{"token", fresh}}).status, 401);
}

TEST_F(StandInTest, CloudBackupRoundTripOnDistinctHosts) {
    const std::string token = service.issue_token();
    const std::string api = "/addons/vip/api.userfile";
    const auto types = body_of(get(api + "/typelist", {{"token", token}}));
    EXPECT_EQ(types["code"], 1);
    EXPECT_EQ(types["data"][0]["name"], "game_ac_bak");
    EXPECT_TRUE(
        body_of(get(api + "/latest?type=game_ac_bak", {{"token", token}}))["data"].is_null());
    EXPECT_EQ(get(api + "/typelist").status, 401);

    const json sign =
        body_of(get(api + "/sign?type=game_ac_bak&ext=zip", {{"token", token}}))["data"];
    EXPECT_EQ(sign["host"], fmt::format("https://upload.localhost:{}", service.port()));
    const std::string key = sign["key"];
    EXPECT_EQ(key.rfind("uploads/userfile/", 0), 0u);
    EXPECT_NE(key.find("/game_ac_bak/"), std::string::npos);
    EXPECT_GT(sign["expire"].get<long long>(), 0);

    const std::string archive = "PK\x03\x04 pretend archive bytes " + std::string(3000, 'z');
    auto upload = [&](const std::string& host, const std::string& signature) {
        HttpsCall call;
        call.method = "POST";
        call.url = host + "/";
        call.ca_file = service.ca_file();
        for (const char* field : {"key", "policy", "OSSAccessKeyId"})
            call.form.push_back({field, sign[field].get<std::string>(), "", ""});
        call.form.push_back({"signature", signature, "", ""});
        call.form.push_back({"success_action_status", "200", "", ""});
        call.form.push_back({"file", archive, key.substr(key.rfind('/') + 1), "application/zip"});
        return https_call(call);
    };
    EXPECT_EQ(upload(service.base_url(), sign["signature"]).status, 404);  // not the storage host
    EXPECT_EQ(upload(sign["host"], "forged").status, 403);
    EXPECT_EQ(upload(sign["host"], sign["signature"]).status, 200);

    HttpsCall confirm;
    confirm.method = "POST";
    confirm.url = service.base_url() + api + "/confirm";
    confirm.ca_file = service.ca_file();
    confirm.headers = {{"token", token}, {"Content-Type", "application/x-www-form-urlencoded"}};
    const std::string md5 = hex_digest(archive, EVP_md5()), sha = hex_digest(archive, EVP_sha256());
    confirm.body = fmt::format(
        "oss_key={}&type=game_ac_bak&filename=b.zip&filesize={}&group_key=20261224&md5={}&sha256={"
        "}",
        key, archive.size(), md5, sha);
    const json confirmed = body_of(https_call(confirm));
    ASSERT_EQ(confirmed["code"], 1) << confirmed.dump();
    EXPECT_EQ(confirmed["data"]["sha256"], sha);
    EXPECT_EQ(confirmed["data"]["filesize"], archive.size());
    const long long id = confirmed["data"]["id"];

    const json latest = body_of(get(api + "/latest?type=game_ac_bak", {{"token", token}}))["data"];
    EXPECT_EQ(latest["id"], id);
    EXPECT_EQ(latest["filename"], "b.zip");

    const json info =
        body_of(get(api + fmt::format("/download?id={}", id), {{"token", token}}))["data"];
    const std::string oss_url = info["oss_url"];
    EXPECT_EQ(oss_url.rfind(fmt::format("https://download.localhost:{}/", service.port()), 0), 0u)
        << oss_url;
    EXPECT_EQ(info["md5"], md5);
    const HttpsReply download = get(oss_url);
    ASSERT_EQ(download.status, 200);
    EXPECT_EQ(download.body, archive);
    EXPECT_EQ(get(oss_url.substr(0, oss_url.find("Signature=")) + "Signature=x").status, 403);

    // Another user sees neither the backup nor its download.
    const std::string other =
        service.control("issue_token", {{"user", {{"id", 7}, {"nickname", "b"}}}})["token"];
    EXPECT_TRUE(
        body_of(get(api + "/latest?type=game_ac_bak", {{"token", other}}))["data"].is_null());
    EXPECT_NE(body_of(get(api + fmt::format("/download?id={}", id), {{"token", other}}))["code"],
              1);
}

// Each fault acts on the next matching request only; the one after it is normal again.
TEST_F(StandInTest, EachInjectedFaultHappensExactlyOnce) {
    service.set_scenario({{"addons", {{{"name", "Corvane"}, {"version", "1.0.0"}}}}});
    const std::string path = "/files/addons/Corvane-v1.0.0.zip";
    const std::string whole = get(path).body;
    const std::size_t n = whole.size();

    struct Case {
        const char* name;
        json fault;
        std::function<void(const HttpsReply&, std::chrono::milliseconds)> expect;
    };
    const std::vector<Case> cases = {
        {"status", {{"status", 503}}, [](const HttpsReply& r, auto) { EXPECT_EQ(r.status, 503); }},
        {"redirect",
         {{"status", 302}, {"location", "https://127.0.0.1:1/elsewhere"}},
         [](const HttpsReply& r, auto) {
             EXPECT_EQ(r.status, 302);
             EXPECT_EQ(r.header("Location"), "https://127.0.0.1:1/elsewhere");
         }},
        {"content range",
         {{"content_range", "bytes 5-9/10"}},
         [](const HttpsReply& r, auto) { EXPECT_EQ(r.header("Content-Range"), "bytes 5-9/10"); }},
        {"short length",
         {{"content_length", 10}},
         [&](const HttpsReply& r, auto) {
             EXPECT_EQ(r.header("Content-Length"), "10");
             EXPECT_EQ(r.body, whole.substr(0, 10));
         }},
        {"long length",
         {{"content_length", n + 100}},
         [&](const HttpsReply& r, auto) {
             EXPECT_EQ(r.header("Content-Length"), std::to_string(n + 100));
             EXPECT_NE(r.curl_code, 0);  // the connection ends before the declared length
             EXPECT_EQ(r.body, whole);
         }},
        {"cut short",
         {{"truncate_at", 50}},
         [&](const HttpsReply& r, auto) {
             EXPECT_EQ(r.header("Content-Length"), std::to_string(n));
             EXPECT_NE(r.curl_code, 0);
             EXPECT_EQ(r.body, whole.substr(0, 50));
         }},
        {"grown",
         {{"grow_by", 7}},
         [&](const HttpsReply& r, auto) { EXPECT_EQ(r.body, whole + "xxxxxxx"); }},
        {"no length",
         {{"omit_content_length", true}},
         [&](const HttpsReply& r, auto) {
             EXPECT_FALSE(r.header("Content-Length"));
             EXPECT_EQ(r.body, whole);
         }},
        {"delay",
         {{"delay_ms", 400}},
         [&](const HttpsReply& r, std::chrono::milliseconds took) {
             EXPECT_GE(took.count(), 400);
             EXPECT_EQ(r.body, whole);
         }},
        {"malformed json",
         {{"malformed_json", true}},
         [](const HttpsReply& r, auto) {
             EXPECT_TRUE(json::parse(r.body, nullptr, false).is_discarded());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json fault = c.fault;
        fault["path"] = path;
        service.inject_fault(fault);
        EXPECT_EQ(get("/files/addons/Other.zip").status, 404);  // does not match: fault stays
        const auto start = std::chrono::steady_clock::now();
        const HttpsReply faulty = get(path);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        c.expect(faulty, took);
        const HttpsReply after = get(path);
        EXPECT_EQ(after.status, 200);
        EXPECT_EQ(after.body, whole);
        EXPECT_EQ(after.header("Content-Length"), std::to_string(n));
    }
    EXPECT_TRUE(service.control("faults")["faults"].empty());

    // `times` repeats a fault; method and prefix narrow the match.
    service.inject_fault(
        {{"path_prefix", "/api/token/"}, {"method", "POST"}, {"status", 500}, {"times", 2}});
    const std::string token = service.issue_token();
    EXPECT_EQ(post_json("/api/token/check", nullptr, {{"token", token}}).status, 500);
    EXPECT_EQ(post_json("/api/token/refresh", nullptr, {{"token", token}}).status, 500);
    EXPECT_EQ(post_json("/api/token/check", nullptr, {{"token", token}}).status, 200);

    // An expired-token fault expires the token the request carries, for good.
    service.inject_fault({{"path", "/api/token/check"}, {"expire_token", true}});
    EXPECT_EQ(post_json("/api/token/check", nullptr, {{"token", token}}).status, 401);
    EXPECT_EQ(get("/addons/cms/api.user/profile", {{"token", token}}).status, 401);

    // Bad fault descriptions are refused.
    EXPECT_THROW(service.inject_fault({{"path", "/x"}}), std::runtime_error);
    EXPECT_THROW(service.inject_fault({{"status", "500"}}), std::runtime_error);
    EXPECT_THROW(service.inject_fault({{"colour", "red"}, {"status", 500}}), std::runtime_error);
}

TEST_F(StandInTest, RecordsRequestsWithTheirHeaders) {
    service.clear_requests();
    const std::string token = service.issue_token();
    get("/addons/cms/api.archives2/index?channel=12",
        {{"token", token}, {"Referer", service.base_url()}});
    const json requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["target"], "/addons/cms/api.archives2/index?channel=12");
    EXPECT_EQ(requests[0]["headers"]["token"], token);
    EXPECT_EQ(requests[0]["headers"]["referer"], service.base_url());
}

}  // namespace
}  // namespace varnel::test
