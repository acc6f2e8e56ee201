#include "stand_in/service.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "stand_in/catalogue.h"
#include "stand_in/certificates.h"
#include "stand_in/crypto_util.h"
#include "stand_in/login_page.h"
#include "stand_in/reply.h"

namespace varnel::stand_in {
namespace fs = std::filesystem;
using nlohmann::json;

bool is_loopback_address(const std::string& address) {
    if (address == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

namespace {

constexpr const char* kControlPrefix = "/__control/";
constexpr const char* kApiPrefix = "/addons/vip/api.userfile/";
constexpr std::size_t kRequestLogLimit = 10000;

std::int64_t now_seconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The host name of the Host header, without port or IPv6 brackets.
std::string request_host(const httplib::Request& req) {
    std::string host = req.get_header_value("Host");
    if (!host.empty() && host.front() == '[') {
        auto end = host.find(']');
        return lower(host.substr(1, end == std::string::npos ? std::string::npos : end - 1));
    }
    auto colon = host.find(':');
    return lower(host.substr(0, colon));
}

struct Token {
    json user;
    std::int64_t expires_at = 0;
    bool revoked = false;
};

struct LoginState {
    bool scanned = false;
    std::string token;
    std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
};

struct UploadGrant {
    std::string user_id;
    std::string type;
    std::int64_t expire = 0;
    std::int64_t max_size = 0;
    std::string policy;
};

struct StoredObject {
    std::string user_id;
    std::string type;
    std::shared_ptr<const std::string> bytes;
    std::string file;  // under the state folder, once saved there
};

struct Backup {
    std::int64_t id = 0;
    std::string user_id;
    std::string type;
    std::string filename;
    std::int64_t filesize = 0;
    std::string md5, sha256, oss_key, group_key, remark;
    std::int64_t createtime = 0;
};

// A form field from a URL-encoded or a multipart body, or from the query.
std::optional<std::string> field(const httplib::Request& req, const std::string& name) {
    if (req.has_param(name.c_str())) return req.get_param_value(name.c_str());
    if (req.has_file(name.c_str())) return req.get_file_value(name.c_str()).content;
    return std::nullopt;
}

std::optional<std::int64_t> parse_int(const std::string& text) {
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

}  // namespace

struct Service::Impl {
    ServiceOptions options;
    Catalogue catalogue;
    CertificateFiles certs;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread thread;
    int port = 0;
    FaultList faults;

    std::mutex mutex;  // guards everything below
    std::condition_variable wake;
    bool stopping = false;
    std::map<std::string, Token> tokens;
    std::map<std::string, LoginState> logins;
    std::map<std::string, UploadGrant> grants;    // by object key
    std::map<std::string, StoredObject> objects;  // by object key
    std::vector<Backup> backups;
    std::deque<json> request_log;
    std::string storage_secret = random_hex(20);

    explicit Impl(ServiceOptions o) : options(std::move(o)) {
        if (!is_loopback_address(options.bind_address))
            throw std::invalid_argument("the stand-in listens on loopback addresses only, not " +
                                        options.bind_address);
        if (options.secret.size() < 16)
            throw std::invalid_argument("the control secret must have 16 characters or more");
        catalogue =
            build_catalogue(options.scenario, options.state_dir / "packages", options.scenario_dir);
        certs = ensure_certificates(options.state_dir / "tls",
                                    {"localhost", options.upload_host, options.download_host},
                                    {"127.0.0.1", "::1"});
        if (options.persist) load_state();
    }

    // ---- state kept in the folder (with --persist) --------------------------------------
    fs::path state_file() const { return options.state_dir / "state.json"; }

    void load_state() {
        std::ifstream in(state_file(), std::ios::binary);
        if (!in) return;
        const json state = json::parse(in);
        storage_secret = state.at("storage_secret").get<std::string>();
        for (const auto& [token, t] : state.at("tokens").items())
            tokens[token] = Token{t.at("user"), t.at("expires_at"), t.at("revoked")};
        for (const auto& [key, l] : state.at("logins").items())
            logins[key] = LoginState{l.at("scanned"), l.at("token")};
        for (const auto& [key, g] : state.at("grants").items())
            grants[key] = UploadGrant{g.at("user_id"), g.at("type"), g.at("expire"),
                                      g.at("max_size"), g.at("policy")};
        for (const auto& [key, o] : state.at("objects").items()) {
            std::ifstream f(options.state_dir / o.at("file").get<std::string>(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(f)), {});
            objects[key] =
                StoredObject{o.at("user_id"), o.at("type"),
                             std::make_shared<const std::string>(std::move(bytes)), o.at("file")};
        }
        for (const auto& b : state.at("backups"))
            backups.push_back(Backup{b.at("id"), b.at("user_id"), b.at("type"), b.at("filename"),
                                     b.at("filesize"), b.at("md5"), b.at("sha256"), b.at("oss_key"),
                                     b.at("group_key"), b.at("remark"), b.at("createtime")});
    }

    // Written whole to a temporary file and renamed over the old one.
    void save_state_locked() {
        json state = {{"storage_secret", storage_secret}, {"tokens", json::object()},
                      {"logins", json::object()},         {"grants", json::object()},
                      {"objects", json::object()},        {"backups", json::array()}};
        for (const auto& [token, t] : tokens)
            state["tokens"][token] = {
                {"user", t.user}, {"expires_at", t.expires_at}, {"revoked", t.revoked}};
        for (const auto& [key, l] : logins)
            state["logins"][key] = {{"scanned", l.scanned}, {"token", l.token}};
        for (const auto& [key, g] : grants)
            state["grants"][key] = {{"user_id", g.user_id},
                                    {"type", g.type},
                                    {"expire", g.expire},
                                    {"max_size", g.max_size},
                                    {"policy", g.policy}};
        for (auto& [key, o] : objects) {
            if (o.file.empty()) {
                o.file = "objects/" + random_hex(16) + ".bin";
                fs::create_directories(options.state_dir / "objects");
                std::ofstream f(options.state_dir / o.file, std::ios::binary);
                f.write(o.bytes->data(), static_cast<std::streamsize>(o.bytes->size()));
            }
            state["objects"][key] = {{"user_id", o.user_id}, {"type", o.type}, {"file", o.file}};
        }
        for (const auto& b : backups)
            state["backups"].push_back({{"id", b.id},
                                        {"user_id", b.user_id},
                                        {"type", b.type},
                                        {"filename", b.filename},
                                        {"filesize", b.filesize},
                                        {"md5", b.md5},
                                        {"sha256", b.sha256},
                                        {"oss_key", b.oss_key},
                                        {"group_key", b.group_key},
                                        {"remark", b.remark},
                                        {"createtime", b.createtime}});
        const fs::path tmp = state_file().string() + ".tmp";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out << state.dump(1);
            if (!out) throw std::runtime_error("cannot write " + tmp.string());
        }
        fs::rename(tmp, state_file());
    }

    void save_state() {
        if (!options.persist) return;
        std::lock_guard lock(mutex);
        save_state_locked();
    }

    // ---- tokens -------------------------------------------------------------------------
    std::string issue_token_locked(const json& user, std::int64_t lifetime) {
        std::string token = random_hex(16);
        tokens[token] = Token{user, now_seconds() + lifetime, false};
        return token;
    }

    // The user of a valid token, or nothing.
    std::optional<json> user_of_locked(const std::string& token) {
        auto it = tokens.find(token);
        if (token.empty() || it == tokens.end() || it->second.revoked ||
            it->second.expires_at <= now_seconds())
            return std::nullopt;
        return it->second.user;
    }

    static Reply unauthorized() { return Reply::json_body(envelope(401, "请先登录"), 401); }

    std::string base_of(const httplib::Request& req) const {
        std::string host = req.get_header_value("Host");
        if (host.empty()) host = fmt::format("127.0.0.1:{}", port);
        return "https://" + host;
    }

    // ---- catalogue ----------------------------------------------------------------------
    json list_entry(const Release& r, std::size_t index, int channel,
                    const std::string& base) const {
        if (!r.raw.is_null()) return r.raw;
        std::string url = r.url;
        if (auto pos = url.find("{base}"); pos != std::string::npos) url.replace(pos, 6, base);
        return json{{"id", index + 1},
                    {"channel_id", channel},
                    {"title", r.name},
                    {"diyname", r.name},
                    {"version", r.version},
                    {"sha256", r.sha256},
                    {"createtime", now_seconds()},
                    {"downloadurl_list", json::array({{{"name", "本地下载"}, {"url", url}}})}};
    }

    Reply page_list(const std::vector<Release>& releases, int channel, const std::string& base) {
        json data = json::array();
        for (std::size_t i = 0; i < releases.size(); ++i)
            data.push_back(list_entry(releases[i], i, channel, base));
        json page = {{"total", data.size()},
                     {"per_page", 50},
                     {"current_page", 1},
                     {"last_page", 1},
                     {"data", data}};
        return Reply::json_body(envelope(1, "", {{"pageList", page}}));
    }

    static Reply serve_bytes(const httplib::Request& req, bool ignore_range,
                             const std::string& bytes, const std::string& type) {
        Reply r;
        r.content_type = type;
        r.set_header("Accept-Ranges", "bytes");
        const std::string range = ignore_range ? std::string() : req.get_header_value("Range");
        if (range.empty()) {
            r.body = bytes;
            return r;
        }
        // Only the one form clients here send: "bytes=N-" or "bytes=N-M".
        const std::size_t size = bytes.size();
        std::optional<std::int64_t> first, last;
        if (range.rfind("bytes=", 0) == 0 && range.find(',') == std::string::npos) {
            const std::string spec = range.substr(6);
            const auto dash = spec.find('-');
            if (dash != std::string::npos) {
                first = parse_int(spec.substr(0, dash));
                last = dash + 1 < spec.size() ? parse_int(spec.substr(dash + 1))
                                              : std::optional<std::int64_t>(size - 1);
            }
        }
        if (!first || !last || *first > *last || static_cast<std::size_t>(*first) >= size) {
            r.status = 416;
            r.content_type = "text/plain";
            r.set_header("Content-Range", fmt::format("bytes */{}", size));
            r.body.clear();
            return r;
        }
        const std::size_t from = static_cast<std::size_t>(*first);
        const std::size_t to = std::min(static_cast<std::size_t>(*last), size - 1);
        r.status = 206;
        r.set_header("Content-Range", fmt::format("bytes {}-{}/{}", from, to, size));
        r.body = bytes.substr(from, to - from + 1);
        return r;
    }

    // ---- routes -------------------------------------------------------------------------
    Reply route_api(const httplib::Request& req, bool ignore_range) {
        const std::string& path = req.path;
        const std::string token = req.get_header_value("token");
        const std::string base = base_of(req);
        const bool get = req.method == "GET", post = req.method == "POST";
        std::unique_lock lock(mutex);

        if (get && path == "/addons/cms/api.archives/index") {
            const std::string channel = req.get_param_value("channel");
            return page_list(channel == "24" ? catalogue.programs : std::vector<Release>{}, 24,
                             base);
        }
        if (get && path == "/addons/cms/api.archives2/index") {
            if (!user_of_locked(token)) return unauthorized();
            const std::string channel = req.get_param_value("channel");
            return page_list(channel == "12" ? catalogue.addons : std::vector<Release>{}, 12, base);
        }
        if (get && path.rfind("/files/", 0) == 0) {
            auto it = catalogue.files.find(path);
            if (it == catalogue.files.end())
                return Reply::json_body(envelope(0, "文件不存在"), 404);
            auto bytes = it->second;
            lock.unlock();
            return serve_bytes(req, ignore_range, *bytes, "application/zip");
        }
        if (post && path == "/addons/cms/api.login/wxqrlogin") {
            const std::string state = random_hex(16);
            logins[state] = LoginState{};
            const std::string url = base + "/login/qr?state=" + state;
            return Reply::json_body(envelope(1, "", {{"qrmap", {{"url", url}, {"state", state}}}}));
        }
        if (post && path == "/addons/cms/api.login/getTokenByState") {
            std::string state;
            const json body = json::parse(req.body, nullptr, false);
            if (body.is_object() && body.contains("state") && body["state"].is_string())
                state = body["state"].get<std::string>();
            else if (auto f = field(req, "state"))
                state = *f;
            auto it = logins.find(state);
            if (it == logins.end()) return Reply::json_body(envelope(0, "二维码已失效"));
            if (options.auto_scan_seconds > 0 &&
                std::chrono::steady_clock::now() - it->second.created >=
                    std::chrono::seconds(options.auto_scan_seconds))
                it->second.scanned = true;
            if (!it->second.scanned) return Reply::json_body(envelope(1, "", {{"token", "null"}}));
            if (it->second.token.empty())
                it->second.token = issue_token_locked(catalogue.user, catalogue.token_lifetime);
            return Reply::json_body(envelope(1, "登录成功", {{"token", it->second.token}}));
        }
        if (get && path == "/login/qr") {
            auto it = logins.find(req.get_param_value("state"));
            Reply r;
            r.content_type = "text/html; charset=utf-8";
            if (it == logins.end()) {
                r.status = 404;
                r.body = "<!DOCTYPE html><meta charset=\"utf-8\"><p>二维码已失效</p>";
                return r;
            }
            r.body = login_page_html(base + "/login/qr?state=" + it->first, it->first,
                                     it->second.scanned);
            return r;
        }
        if (post && path == "/login/scan") {
            const std::string state = field(req, "state").value_or("");
            auto it = logins.find(state);
            if (it == logins.end()) return Reply::json_body(envelope(0, "二维码已失效"), 404);
            it->second.scanned = true;
            Reply r;
            r.status = 303;
            r.set_header("Location", "/login/qr?state=" + state);
            return r;
        }
        if (post && path == "/api/token/check") {
            auto it = tokens.find(token);
            if (!user_of_locked(token)) return unauthorized();
            return Reply::json_body(envelope(
                1, "", {{"token", token}, {"expires_in", it->second.expires_at - now_seconds()}}));
        }
        if (post && path == "/api/token/refresh") {
            auto user = user_of_locked(token);
            if (!user) return unauthorized();
            const std::string fresh = issue_token_locked(*user, catalogue.token_lifetime);
            if (catalogue.scenario.value("refresh_revokes_old", false))
                tokens[token].revoked = true;
            return Reply::json_body(
                envelope(1, "", {{"token", fresh}, {"expires_in", catalogue.token_lifetime}}));
        }
        if (get && path == "/addons/cms/api.user/logout") {
            if (!user_of_locked(token)) return unauthorized();
            tokens[token].revoked = true;
            return Reply::json_body(envelope(1, "注销成功"));
        }
        if ((get || post) && path == "/addons/cms/api.user/profile") {
            auto user = user_of_locked(token);
            if (!user) return unauthorized();
            return Reply::json_body(
                envelope(1, "", {{"id", (*user)["id"]}, {"nickname", (*user)["nickname"]}}));
        }
        if (path.rfind(kApiPrefix, 0) == 0)
            return route_cloud_locked(req, path.substr(std::string(kApiPrefix).size()), token);
        return Reply::json_body(envelope(0, "接口不存在"), 404);
    }

    std::string user_id(const json& user) const {
        return user.contains("id")
                   ? (user["id"].is_string() ? user["id"].get<std::string>() : user["id"].dump())
                   : "";
    }

    const json* cloud_type(const std::string& name) const {
        for (const auto& t : catalogue.cloud_types)
            if (t.is_object() && t.value("name", std::string()) == name) return &t;
        return nullptr;
    }

    static json backup_record(const Backup& b) {
        return json{{"id", b.id},
                    {"filename", b.filename},
                    {"filesize", b.filesize},
                    {"createtime", b.createtime},
                    {"md5", b.md5},
                    {"sha256", b.sha256}};
    }

    Reply route_cloud_locked(const httplib::Request& req, const std::string& op,
                             const std::string& token) {
        auto user = user_of_locked(token);
        if (!user) return unauthorized();
        const std::string uid = user_id(*user);
        const bool get = req.method == "GET";

        if (get && op == "typelist")
            return Reply::json_body(envelope(1, "", catalogue.cloud_types));
        if (get && op == "latest") {
            const std::string type = req.get_param_value("type");
            const Backup* latest = nullptr;
            for (const auto& b : backups)
                if (b.user_id == uid && b.type == type && (!latest || b.id > latest->id))
                    latest = &b;
            return Reply::json_body(
                envelope(1, "", latest ? backup_record(*latest) : json(nullptr)));
        }
        if (get && op == "sign") {
            const std::string type = req.get_param_value("type"),
                              ext = lower(req.get_param_value("ext"));
            const json* t = cloud_type(type);
            if (!t) return Reply::json_body(envelope(0, "不支持的备份类型"));
            const std::string exts = "," + lower(t->value("exts", std::string())) + ",";
            if (ext.empty() || exts.find("," + ext + ",") == std::string::npos)
                return Reply::json_body(envelope(0, "不支持的文件类型"));
            char day[16];
            std::time_t now = std::time(nullptr);
            std::strftime(day, sizeof day, "%Y%m%d", std::localtime(&now));
            const std::string key =
                fmt::format("uploads/userfile/{}/{}/{}.{}", type, day, random_hex(16), ext);
            const std::int64_t expire = now_seconds() + 900;
            const std::int64_t max_size = t->value("maxsize", std::int64_t{100 * 1024 * 1024});
            const std::string policy =
                base64(json{{"expiration", expire},
                            {"conditions",
                             json::array({{{"key", key}}, {"content-length-range", 0, max_size}})}}
                           .dump());
            grants[key] = UploadGrant{uid, type, expire, max_size, policy};
            return Reply::json_body(
                envelope(1, "",
                         {{"host", fmt::format("https://{}:{}", options.upload_host, port)},
                          {"key", key},
                          {"policy", policy},
                          {"OSSAccessKeyId", "STANDIN" + storage_secret.substr(0, 12)},
                          {"signature", hmac_sha1_base64(storage_secret, policy)},
                          {"expire", expire}}));
        }
        if (req.method == "POST" && op == "confirm") {
            const std::string key = field(req, "oss_key").value_or("");
            auto obj = objects.find(key);
            if (obj == objects.end() || obj->second.user_id != uid)
                return Reply::json_body(envelope(0, "上传的文件不存在"));
            const std::string& bytes = *obj->second.bytes;
            const auto size = parse_int(field(req, "filesize").value_or(""));
            if (!size || static_cast<std::size_t>(*size) != bytes.size())
                return Reply::json_body(envelope(0, "文件大小不一致"));
            const std::string md5 = md5_hex(bytes), sha = sha256_hex_of(bytes);
            if (field(req, "md5").value_or("") != md5 || field(req, "sha256").value_or("") != sha)
                return Reply::json_body(envelope(0, "文件校验失败"));
            Backup b;
            b.id = static_cast<std::int64_t>(backups.size()) + 1;
            b.user_id = uid;
            b.type = field(req, "type").value_or(obj->second.type);
            b.filename = field(req, "filename").value_or(key.substr(key.rfind('/') + 1));
            b.filesize = *size;
            b.md5 = md5;
            b.sha256 = sha;
            b.oss_key = key;
            b.group_key = field(req, "group_key").value_or("");
            b.remark = field(req, "remark").value_or("");
            b.createtime = now_seconds();
            backups.push_back(b);
            return Reply::json_body(envelope(1, "备份成功", backup_record(b)));
        }
        if (get && op == "download") {
            const auto id = parse_int(req.get_param_value("id"));
            for (const auto& b : backups) {
                if (!id || b.id != *id || b.user_id != uid) continue;
                const std::int64_t expires = now_seconds() + 600;
                const std::string sig =
                    hmac_sha1_base64(storage_secret, fmt::format("{}\n{}", b.oss_key, expires));
                json data = backup_record(b);
                data["oss_url"] =
                    fmt::format("https://{}:{}/{}?Expires={}&Signature={}", options.download_host,
                                port, b.oss_key, expires, httplib::detail::encode_query_param(sig));
                return Reply::json_body(envelope(1, "", data));
            }
            return Reply::json_body(envelope(0, "备份不存在"));
        }
        return Reply::json_body(envelope(0, "接口不存在"), 404);
    }

    static Reply storage_error(int status, const std::string& code) {
        Reply r;
        r.status = status;
        r.content_type = "application/xml";
        r.body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
                 "</Code></Error>\n";
        return r;
    }

    Reply route_upload(const httplib::Request& req) {
        if (req.method != "POST" || req.path != "/") return storage_error(404, "NoSuchKey");
        if (!req.is_multipart_form_data() || !req.has_file("file"))
            return storage_error(400, "InvalidArgument");
        const std::string key = field(req, "key").value_or(""),
                          policy = field(req, "policy").value_or("");
        const std::string signature = field(req, "signature").value_or("");
        std::lock_guard lock(mutex);
        auto grant = grants.find(key);
        if (grant == grants.end() || grant->second.policy != policy ||
            !equal_secret(hmac_sha1_base64(storage_secret, policy), signature) ||
            field(req, "OSSAccessKeyId").value_or("") != "STANDIN" + storage_secret.substr(0, 12))
            return storage_error(403, "SignatureDoesNotMatch");
        if (grant->second.expire < now_seconds()) return storage_error(403, "AccessDenied");
        const auto& file = req.get_file_value("file");
        if (static_cast<std::int64_t>(file.content.size()) > grant->second.max_size)
            return storage_error(400, "EntityTooLarge");
        objects[key] = StoredObject{grant->second.user_id, grant->second.type,
                                    std::make_shared<const std::string>(file.content), ""};
        grants.erase(grant);
        Reply r;
        const std::string wanted = field(req, "success_action_status").value_or("204");
        r.status = wanted == "200" ? 200 : wanted == "201" ? 201 : 204;
        r.content_type = "text/plain";
        return r;
    }

    Reply route_download(const httplib::Request& req, bool ignore_range) {
        if (req.method != "GET" || req.path.size() < 2) return storage_error(404, "NoSuchKey");
        const std::string key = req.path.substr(1);
        const auto expires = parse_int(req.get_param_value("Expires"));
        std::unique_lock lock(mutex);
        if (!expires || *expires < now_seconds() ||
            !equal_secret(hmac_sha1_base64(storage_secret, fmt::format("{}\n{}", key, *expires)),
                          req.get_param_value("Signature")))
            return storage_error(403, "AccessDenied");
        auto obj = objects.find(key);
        if (obj == objects.end()) return storage_error(404, "NoSuchKey");
        auto bytes = obj->second.bytes;
        lock.unlock();
        return serve_bytes(req, ignore_range, *bytes, "application/zip");
    }

    // ---- control ------------------------------------------------------------------------
    Reply control(const httplib::Request& req, const std::string& action) {
        if (!is_loopback_address(req.remote_addr))
            return Reply::json_body({{"error", "loopback only"}}, 403);
        if (!equal_secret(req.get_header_value("X-Control-Secret"), options.secret))
            return Reply::json_body({{"error", "wrong or missing control secret"}}, 403);
        const json body = req.body.empty() ? json::object() : json::parse(req.body, nullptr, false);
        if (body.is_discarded()) return Reply::json_body({{"error", "the body is not JSON"}}, 400);
        try {
            return control_action(action, body);
        } catch (const std::exception& e) {
            return Reply::json_body({{"error", e.what()}}, 400);
        }
    }

    Reply control_action(const std::string& action, const json& body) {
        if (action == "scenario") {
            Catalogue fresh =
                build_catalogue(body, options.state_dir / "packages", options.scenario_dir);
            std::lock_guard lock(mutex);
            catalogue = std::move(fresh);
            return Reply::json_body({{"ok", true}});
        }
        if (action == "fault") {
            faults.add(body);
            return Reply::json_body({{"ok", true}});
        }
        if (action == "faults") return Reply::json_body({{"faults", faults.pending()}});
        if (action == "clear_faults") {
            faults.clear();
            return Reply::json_body({{"ok", true}});
        }
        std::lock_guard lock(mutex);
        if (action == "issue_token") {
            json user = body.value("user", catalogue.user);
            const std::string token =
                issue_token_locked(user, body.value("expires_in", catalogue.token_lifetime));
            return Reply::json_body({{"token", token}});
        }
        if (action == "expire_token") {
            auto it = tokens.find(body.value("token", std::string()));
            if (it == tokens.end()) return Reply::json_body({{"error", "unknown token"}}, 404);
            it->second.expires_at = now_seconds() + body.value("expires_in", std::int64_t{0});
            return Reply::json_body({{"ok", true}});
        }
        if (action == "revoke_token") {
            auto it = tokens.find(body.value("token", std::string()));
            if (it == tokens.end()) return Reply::json_body({{"error", "unknown token"}}, 404);
            it->second.revoked = true;
            return Reply::json_body({{"ok", true}});
        }
        if (action == "scan") {
            auto it = logins.find(body.value("state", std::string()));
            if (it == logins.end()) return Reply::json_body({{"error", "unknown state"}}, 404);
            it->second.scanned = true;
            return Reply::json_body({{"ok", true}});
        }
        if (action == "requests") return Reply::json_body({{"requests", json(request_log)}});
        if (action == "clear_requests") {
            request_log.clear();
            return Reply::json_body({{"ok", true}});
        }
        if (action == "state") {
            json list = json::array();
            for (const auto& b : backups) list.push_back(backup_record(b));
            json pending = json::array();
            for (const auto& [state, l] : logins)
                pending.push_back({{"state", state}, {"scanned", l.scanned}});
            return Reply::json_body(
                {{"backups", list}, {"logins", pending}, {"objects", objects.size()}});
        }
        if (action == "shutdown") {
            stopping = true;
            wake.notify_all();  // wait() stops the server once this answer is out
            return Reply::json_body({{"ok", true}});
        }
        return Reply::json_body({{"error", "unknown action: " + action}}, 404);
    }

    // ---- one request --------------------------------------------------------------------
    void handle(const httplib::Request& req, httplib::Response& res) {
        try {
            handle_checked(req, res);
        } catch (const std::exception& e) {
            Reply::json_body(envelope(0, std::string("stand-in error: ") + e.what()), 500)
                .emit(res);
        }
    }

    void handle_checked(const httplib::Request& req, httplib::Response& res) {
        const std::string host = request_host(req);
        if (req.path.rfind(kControlPrefix, 0) == 0) {
            Reply reply = control(req, req.path.substr(std::string(kControlPrefix).size()));
            save_state();
            reply.emit(res);
            return;
        }
        {
            std::lock_guard lock(mutex);
            json entry = {
                {"method", req.method}, {"path", req.path}, {"target", req.target}, {"host", host}};
            for (const char* h : {"token", "Referer", "Range", "Content-Type", "User-Agent"})
                if (req.has_header(h)) entry["headers"][lower(h)] = req.get_header_value(h);
            entry["body_size"] = req.body.size();
            request_log.push_back(std::move(entry));
            if (request_log.size() > kRequestLogLimit) request_log.pop_front();
        }
        if (options.verbose)
            std::fprintf(stderr, "[stand-in] %s %s (%s)\n", req.method.c_str(), req.target.c_str(),
                         host.c_str());

        const auto fault = faults.take({req.method, req.path, host});
        if (fault) {
            if (auto ms = fault->value("delay_ms", 0); ms > 0) {
                std::unique_lock lock(mutex);
                wake.wait_for(lock, std::chrono::milliseconds(std::min(ms, 120000)),
                              [this] { return stopping; });
            }
            if (fault->value("expire_token", false)) {
                std::lock_guard lock(mutex);
                auto it = tokens.find(req.get_header_value("token"));
                if (it != tokens.end()) it->second.expires_at = now_seconds() - 1;
            }
        }
        std::optional<Reply> reply = fault ? fault_replacement(*fault) : std::nullopt;
        const bool ignore_range = fault && fault->value("ignore_range", false);
        if (!reply) {
            if (host == lower(options.upload_host))
                reply = route_upload(req);
            else if (host == lower(options.download_host))
                reply = route_download(req, ignore_range);
            else
                reply = route_api(req, ignore_range);
        }
        if (fault) apply_fault_after(*fault, *reply);
        save_state();
        reply->emit(res);
    }
};

Service::Service(ServiceOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Service::~Service() { stop(); }

int Service::start() {
    auto& d = *impl_;
    d.server = std::make_unique<httplib::SSLServer>(d.certs.server_cert.c_str(),
                                                    d.certs.server_key.c_str());
    if (!d.server->is_valid()) throw std::runtime_error("cannot load the server certificate");
    // Answers go out at once: without TCP_NODELAY every small reply waits for the client's
    // delayed acknowledgement (about 40 ms). Accepted sockets inherit it from the listener.
    d.server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    });
    // Requests carry Range themselves; the library must not cut bodies a second time.
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) {
        d.handle(req, res);
    };
    // Runs before the body is read. Requests carry Range themselves, so the library must not
    // cut bodies a second time; and a POST without any body length is an empty POST here
    // (the library would refuse it).
    d.server->set_pre_routing_handler(
        [handler](const httplib::Request& req, httplib::Response& res) {
            const_cast<httplib::Request&>(req).ranges.clear();
            if (req.method != "GET" && !req.has_header("Content-Length") &&
                !req.has_header("Transfer-Encoding")) {
                handler(req, res);
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
    for (const char* pattern : {".*"}) {
        d.server->Get(pattern, handler);
        d.server->Post(pattern, handler);
        d.server->Put(pattern, handler);
        d.server->Delete(pattern, handler);
    }
    d.server->set_payload_max_length(std::size_t{200} << 20);
    d.server->set_read_timeout(30, 0);
    d.server->set_write_timeout(30, 0);
    const std::string bind =
        d.options.bind_address == "localhost" ? "127.0.0.1" : d.options.bind_address;
    if (d.options.port == 0) {
        d.port = d.server->bind_to_any_port(bind.c_str());
        if (d.port <= 0) throw std::runtime_error("cannot bind " + bind);
    } else {
        if (!d.server->bind_to_port(bind.c_str(), d.options.port))
            throw std::runtime_error("cannot bind the port");
        d.port = d.options.port;
    }
    d.thread = std::thread([&d] { d.server->listen_after_bind(); });
    return d.port;
}

void Service::wait() {
    auto& d = *impl_;
    {
        std::unique_lock lock(d.mutex);
        d.wake.wait(lock, [&d] { return d.stopping; });
    }
    // Let a shutdown request's own answer leave before the server goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop();
}

void Service::request_stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
}

void Service::stop() {
    auto& d = *impl_;
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;
    }
    d.wake.notify_all();
    if (d.server) d.server->stop();
    if (d.thread.joinable()) d.thread.join();
}

int Service::port() const { return impl_->port; }
fs::path Service::ca_file() const { return impl_->certs.ca_cert; }
std::string Service::base_url() const { return fmt::format("https://127.0.0.1:{}", impl_->port); }

}  // namespace varnel::stand_in
