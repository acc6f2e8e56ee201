#include "cloud/cloud_client.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "cloud/digest.h"
#include "cloud/file_io.h"
#include "cloud/validators.h"
#include "platform/text.h"

namespace varnel::cloud {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::chrono::seconds kConnectTimeout{10};
constexpr std::chrono::seconds kApiReadTimeout{60};
constexpr std::chrono::seconds kTransferReadTimeout{300};
constexpr std::int64_t kYear2100 = 4102444800;

[[noreturn]] void fail(const std::string& message) { throw CloudBackupError(message); }

bool is_redirect(long status) { return status >= 300 && status < 400; }

const json& member(const json& object, const char* key) {
    static const json null_value;
    const auto it = object.find(key);
    return it == object.end() ? null_value : *it;
}

std::string trim_lower(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// `code` of the envelope as a whole number, or nothing.
std::optional<std::int64_t> envelope_code(const json& code) {
    if (code.is_number_integer()) return code.get<std::int64_t>();
    if (code.is_number_unsigned()) return static_cast<std::int64_t>(code.get<std::uint64_t>());
    if (code.is_number_float()) {
        const double d = code.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return static_cast<std::int64_t>(d);
        return std::nullopt;
    }
    if (code.is_string()) {
        std::string_view s = code.get_ref<const std::string&>();
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
            s.remove_prefix(1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
        bool negative = !s.empty() && s.front() == '-';
        if (negative || (!s.empty() && s.front() == '+')) s.remove_prefix(1);
        if (s.empty() || s.size() > 15 ||
            !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        const std::int64_t value = std::stoll(std::string(s));
        return negative ? -value : value;
    }
    return std::nullopt;
}

// The first `n` characters of UTF-8 text.
std::string first_characters(const std::string& text, std::size_t n) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) {
            if (count == n) return text.substr(0, i);
            ++count;
        }
    }
    return text;
}

std::string random_hex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no secure random bytes");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : raw) {
        hex.push_back(kDigits[c >> 4]);
        hex.push_back(kDigits[c & 15]);
    }
    return hex;
}

bool is_plain_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
    });
}

}  // namespace

std::string form_encode(std::string_view value) {
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

CloudBackupClient::CloudBackupClient(const std::string& token, service::ServiceConfig config,
                                     http::Client* client)
    : token_(_bounded_text(token, "登录令牌", 8192)), config_(std::move(config)) {
    if (client) {
        client_ = client;
    } else {
        own_client_ = std::make_unique<http::Client>(http::ClientOptions{config_.ca_file});
        client_ = own_client_.get();
    }
}

CloudBackupClient::~CloudBackupClient() = default;

json CloudBackupClient::_api(const std::string& method, std::string_view path, const Fields& query,
                             const Fields& form) {
    if (path.rfind(std::string(API_PREFIX) + "/", 0) != 0) fail("云备份接口路径无效");
    http::Request request;
    request.method = method;
    request.url = config_.base_url + std::string(path);
    auto encode = [](const Fields& fields) {
        std::string text;
        for (const auto& [name, value] : fields) {
            if (!text.empty()) text += '&';
            text += form_encode(name) + "=" + form_encode(value);
        }
        return text;
    };
    if (!query.empty()) request.url += "?" + encode(query);
    if (!form.empty()) {
        request.body = encode(form);
        request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    }
    request.headers.push_back({"token", token_});
    request.follow_redirects = false;
    request.connect_timeout = kConnectTimeout;
    request.read_timeout = kApiReadTimeout;

    std::string body;
    bool oversized = false;
    const http::Response response = client_->stream(request, {}, [&](std::string_view block) {
        if (body.size() + block.size() > MAX_API_RESPONSE_BYTES) {
            oversized = true;
            return false;
        }
        body.append(block);
        return true;
    });
    if (is_redirect(response.status)) fail("云备份接口返回了意外跳转");
    if (response.status == 401 || response.status == 403)
        throw CloudBackupAuthError("登录状态已失效或没有云备份权限");
    if (!response.ok()) fail(fmt::format("云备份服务器请求失败（HTTP {}）", response.status));
    if (oversized || body.empty()) fail("云备份服务器返回的数据大小异常");
    json envelope = json::parse(body, nullptr, false);
    if (envelope.is_discarded() || !envelope.is_object()) fail("云备份服务器返回了无效数据");
    const auto code = envelope_code(member(envelope, "code"));
    if (!code) fail("云备份服务器返回了无效状态");
    if (*code == 401 || *code == 403) throw CloudBackupAuthError("登录状态已失效或没有云备份权限");
    if (*code != 1) {
        const json& msg = member(envelope, "msg");
        if (msg.is_string() && !trim_lower(msg.get<std::string>()).empty())
            fail(first_characters(msg.get<std::string>(), 300));
        fail("云备份操作失败");
    }
    return member(envelope, "data");
}

std::uint64_t CloudBackupClient::get_type_limit() {
    const json data = _api("GET", std::string(API_PREFIX) + "/typelist");
    if (!data.is_array()) fail("服务器返回的备份类型列表无效");
    const json* type = nullptr;
    for (const auto& item : data)
        if (item.is_object() && member(item, "name") == BACKUP_TYPE) {
            type = &item;
            break;
        }
    if (!type) fail("服务器没有启用玩家多账号备份类型");
    const std::string exts = _bounded_text(member(*type, "exts"), "扩展名列表", 256);
    bool zip = false;
    for (std::size_t start = 0; start <= exts.size();) {
        const std::size_t comma = std::min(exts.find(',', start), exts.size());
        if (trim_lower(std::string_view(exts).substr(start, comma - start)) == "zip") zip = true;
        start = comma + 1;
    }
    if (!zip) fail("服务器当前不允许上传ZIP备份");
    const auto maxsize =
        static_cast<std::uint64_t>(_positive_int(member(*type, "maxsize"), "文件大小上限"));
    return std::min(maxsize, MAX_ARCHIVE_BYTES);
}

std::optional<LatestBackup> CloudBackupClient::latest() {
    const json data =
        _api("GET", std::string(API_PREFIX) + "/latest", {{"type", std::string(BACKUP_TYPE)}});
    if (data.is_null()) return std::nullopt;
    if (!data.is_object()) fail("服务器返回的云备份信息无效");
    LatestBackup record;
    record.filesize = _positive_int(member(data, "filesize"), "文件大小", true);
    record.createtime = _positive_int(member(data, "createtime"), "备份时间");
    if (static_cast<std::uint64_t>(record.filesize) > MAX_ARCHIVE_BYTES ||
        record.createtime > kYear2100)
        fail("服务器返回的云备份信息超出允许范围");
    record.id = _positive_int(member(data, "id"), "备份ID");
    record.filename = _bounded_text(member(data, "filename"), "文件名", 512);
    return record;
}

UploadAuthorisation CloudBackupClient::sign() {
    const json data = _api("GET", std::string(API_PREFIX) + "/sign",
                           {{"type", std::string(BACKUP_TYPE)}, {"ext", "zip"}});
    if (!data.is_object()) fail("服务器返回的上传签名无效");
    UploadAuthorisation auth;
    auth.key = _bounded_text(member(data, "key"), "OSS对象路径", 2048);
    if (auth.key.rfind("uploads/userfile/", 0) != 0 ||
        auth.key.find("/" + std::string(BACKUP_TYPE) + "/") == std::string::npos)
        fail("服务器返回的OSS对象路径无效");
    auth.host = _validated_https_url(member(data, "host"), "上传地址", {config_.upload_host});
    auth.policy = _bounded_text(member(data, "policy"), "上传策略", 16384);
    auth.OSSAccessKeyId = _bounded_text(member(data, "OSSAccessKeyId"), "OSS访问标识", 512);
    auth.signature = _bounded_text(member(data, "signature"), "上传签名", 4096);
    auth.expire = _positive_int(member(data, "expire"), "上传签名有效期");
    return auth;
}

void CloudBackupClient::direct_upload(const UploadAuthorisation& auth, const fs::path& archive,
                                      const fs::path& temp_folder) {
    const std::string boundary = "----VarnelUpdater" + random_hex(16);
    const std::string file_name = auth.key.substr(auth.key.rfind('/') + 1);
    if (file_name.empty() || !is_plain_ascii(file_name)) fail("服务器返回的OSS对象路径无效");

    const fs::path body_path = temp_folder / "upload.multipart";
    platform::File body = create_new_file(body_path);
    auto put = [&](std::string_view text) { write_or_throw(body, text, body_path); };
    const std::pair<const char*, const std::string*> fields[] = {
        {"key", &auth.key},
        {"policy", &auth.policy},
        {"OSSAccessKeyId", &auth.OSSAccessKeyId},
        {"signature", &auth.signature}};
    const std::string status_value = "200";
    auto field = [&](const char* name, const std::string& value) {
        put("--" + boundary + "\r\n");
        put(fmt::format("Content-Disposition: form-data; name=\"{}\"\r\n\r\n", name));
        put(value);
        put("\r\n");
    };
    for (const auto& [name, value] : fields) field(name, *value);
    field("success_action_status", status_value);
    put("--" + boundary + "\r\n");
    put(fmt::format("Content-Disposition: form-data; name=\"file\"; filename=\"{}\"\r\n",
                    file_name));
    put("Content-Type: application/zip\r\n\r\n");
    {
        std::ifstream in(archive, std::ios::binary);
        if (!in)
            throw fs::filesystem_error("cannot open", archive,
                                       std::make_error_code(std::errc::io_error));
        std::string chunk(kChunkBytes, '\0');
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const auto n = static_cast<std::size_t>(in.gcount());
            if (n == 0) break;
            put(std::string_view(chunk.data(), n));
        }
        if (in.bad())
            throw fs::filesystem_error("cannot read", archive,
                                       std::make_error_code(std::errc::io_error));
    }
    put("\r\n--" + boundary + "--\r\n");
    sync_and_close(body, body_path);

    http::Request request;
    request.method = "POST";
    request.url = auth.host;
    request.body_file = body_path;
    request.headers = {{"Content-Type", "multipart/form-data; boundary=" + boundary},
                       {"Content-Length", std::to_string(fs::file_size(body_path))}};
    request.follow_redirects = false;
    request.connect_timeout = kConnectTimeout;
    request.read_timeout = kTransferReadTimeout;
    const http::Response response = client_->send(request, MAX_API_RESPONSE_BYTES);
    if (response.status != 200) fail(fmt::format("上传云端存储失败（HTTP {}）", response.status));
}

LatestBackup CloudBackupClient::confirm(const UploadAuthorisation& auth, const fs::path& archive,
                                        const std::string& md5, const std::string& sha256) {
    const auto size = static_cast<std::int64_t>(fs::file_size(archive));
    const std::string file_name = platform::path_text(archive.filename());
    const json data =
        _api("POST", std::string(API_PREFIX) + "/confirm", {},
             {{"oss_key", auth.key},
              {"type", std::string(BACKUP_TYPE)},
              {"filename", file_name},
              {"filesize", std::to_string(size)},
              {"group_key", fmt::format("{:%Y%m%d}", fmt::localtime(std::time(nullptr)))},
              {"remark", "VarnelUpdater客户端备份"},
              {"md5", md5},
              {"sha256", sha256}});
    if (!data.is_object()) fail("服务器没有返回有效的备份确认信息");
    const json& confirmed_sha = member(data, "sha256");
    if (!confirmed_sha.is_null() &&
        !(confirmed_sha.is_string() && confirmed_sha.get<std::string>().empty())) {
        std::string value;
        try {
            value = _bounded_text(confirmed_sha, "SHA-256", 64);
        } catch (const CloudBackupError&) {
            fail("服务器确认的备份校验值不一致");
        }
        if (!is_lower_hex(value, 64) || value != sha256) fail("服务器确认的备份校验值不一致");
    }
    if (data.contains("filesize") && !data["filesize"].is_null()) {
        std::int64_t confirmed_size = -1;
        try {
            confirmed_size = _positive_int(data["filesize"], "文件大小", true);
        } catch (const CloudBackupError&) {
            fail("服务器确认的备份大小不一致");
        }
        if (confirmed_size != size) fail("服务器确认的备份大小不一致");
    }
    LatestBackup record;
    record.id = _positive_int(member(data, "id"), "备份ID");
    record.filename = data.contains("filename") ? _bounded_text(data["filename"], "文件名", 512)
                                                : _bounded_text(file_name, "文件名", 512);
    record.filesize = size;
    record.createtime = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    return record;
}

DownloadRecord CloudBackupClient::download_info(std::int64_t id) {
    const json data =
        _api("GET", std::string(API_PREFIX) + "/download", {{"id", std::to_string(id)}});
    if (!data.is_object()) fail("服务器返回的下载信息无效");
    DownloadRecord record;
    record.filesize = _positive_int(member(data, "filesize"), "文件大小", true);
    record.sha256 = _bounded_text(member(data, "sha256"), "SHA-256", 64);
    record.md5 = _bounded_text(member(data, "md5"), "MD5", 32);
    if (!is_lower_hex(record.sha256, 64) || !is_lower_hex(record.md5, 32))
        fail("服务器返回的文件校验值无效");
    record.url = _validated_https_url(member(data, "oss_url"), "下载地址", {config_.download_host});
    record.filename = _bounded_text(member(data, "filename"), "文件名", 512);
    return record;
}

void CloudBackupClient::download_verified(const DownloadRecord& record, const fs::path& output) {
    if (static_cast<std::uint64_t>(record.filesize) > MAX_ARCHIVE_BYTES)
        fail("云端备份超过客户端允许的大小");
    http::Request request;
    request.url = record.url;
    request.follow_redirects = false;
    request.connect_timeout = kConnectTimeout;
    request.read_timeout = kTransferReadTimeout;
    request.block_size = kChunkBytes;

    // The callbacks run inside the transfer: they note a failure and stop it; it is raised
    // once the transfer has returned.
    std::optional<std::string> failure;
    platform::File file;
    bool created = false;
    std::uint64_t total = 0;
    Digest sha(Digest::Kind::Sha256), md5(Digest::Kind::Md5);
    auto remove_output = [&] {
        std::error_code ec;
        file.close(ec);
        if (created) platform::remove_file(output, ec);
    };
    const auto limit =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(record.filesize), MAX_ARCHIVE_BYTES);
    try {
        const http::Response response = client_->stream(
            request,
            [&](const http::Response& head) {
                if (is_redirect(head.status)) {
                    failure = "云端下载返回了意外跳转";
                    return false;
                }
                if (head.status != 200) {
                    failure = fmt::format("下载云端备份失败（HTTP {}）", head.status);
                    return false;
                }
                if (const auto length = head.header("Content-Length")) {
                    const std::string text = trim_lower(*length);
                    if (text.empty() || text.size() > 18 ||
                        !std::all_of(text.begin(), text.end(),
                                     [](char c) { return c >= '0' && c <= '9'; })) {
                        failure = "云端返回了无效的文件大小";
                        return false;
                    }
                    if (std::stoll(text) != record.filesize) {
                        failure = "云端备份下载大小与服务器记录不一致";
                        return false;
                    }
                }
                try {
                    file = create_new_file(output);
                    created = true;
                } catch (const std::exception& e) {
                    failure = e.what();
                    return false;
                }
                return true;
            },
            [&](std::string_view block) {
                if (block.empty()) return true;
                total += block.size();
                if (total > limit) {
                    failure = "云端备份下载大小超过限制";
                    return false;
                }
                std::error_code ec;
                file.write_all(block, ec);
                if (ec) {
                    failure = platform::error_text(ec);
                    return false;
                }
                sha.update(block);
                md5.update(block);
                return true;
            });
        if (!failure && is_redirect(response.status)) failure = "云端下载返回了意外跳转";
        if (!failure && response.status != 200)
            failure = fmt::format("下载云端备份失败（HTTP {}）", response.status);
        if (!failure && !created) {  // an empty body never reached the header callback's file
            file = create_new_file(output);
            created = true;
        }
        if (failure) fail(*failure);
        sync_and_close(file, output);
    } catch (...) {
        remove_output();
        throw;
    }
    if (total != static_cast<std::uint64_t>(record.filesize)) {
        remove_output();
        fail("云端备份下载不完整");
    }
    if (sha.hex() != record.sha256 || md5.hex() != record.md5) {
        remove_output();
        fail("云端备份完整性校验失败");
    }
}

}  // namespace varnel::cloud
