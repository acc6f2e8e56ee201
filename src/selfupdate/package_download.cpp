#include "selfupdate/package_download.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "app/http_client.h"
#include "platform/text.h"

namespace varnel::selfupdate {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string scheme_and_host(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    auto path_start = url.find('/', scheme_end + 3);
    return url.substr(0, path_start);
}

// `reference` resolved against `base` (an absolute address is used unchanged).
std::string resolve_url(const std::string& base, const std::string& reference) {
    auto colon = reference.find(':');
    auto first_special = reference.find_first_of("/?#");
    if (colon != std::string::npos &&
        (first_special == std::string::npos || colon < first_special)) {
        return reference;  // has a scheme
    }
    if (reference.starts_with("//")) return base.substr(0, base.find(':') + 1) + reference;
    if (reference.starts_with("/")) return scheme_and_host(base) + reference;
    std::string dir = base.substr(0, base.find_first_of("?#"));
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + reference;
}

bool is_https_url(const std::string& url) { return http::is_https_url(url); }

std::string file_digest_hex(const fs::path& file, const std::string& algorithm) {
    const EVP_MD* md = EVP_get_digestbyname(algorithm.c_str());
    if (!md) throw std::runtime_error("不支持的校验算法: " + algorithm);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(ctx.get(), md, nullptr);
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("无法读取 " + platform::path_text(file));
    char block[4096];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        EVP_DigestUpdate(ctx.get(), block, static_cast<std::size_t>(in.gcount()));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &size);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

void download_package(const std::string& url, const fs::path& file, const fs::path& ca_file,
                      const std::string& expected_digest, const DownloadProgress& progress) {
    if (!is_https_url(url)) throw std::runtime_error("更新包地址必须使用 HTTPS: " + url);
    http::Client client({.ca_file = ca_file});
    http::Request request;
    request.url = url;
    request.read_timeout = std::chrono::seconds(60);
    // Progress follows every 8,192-byte block as it arrives, not the client's larger default.
    request.block_size = 8192;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("无法写入 " + platform::path_text(file));
    std::optional<std::uint64_t> total;
    std::uint64_t received = 0;
    const auto started = Clock::now();
    http::Response response = client.stream(
        request,
        [&](const http::Response& head) {
            if (!head.ok()) return false;
            if (auto length = head.header("Content-Length")) {
                try {
                    total = std::stoull(*length);
                } catch (...) {
                }
            }
            return true;
        },
        [&](std::string_view block) {
            while (!block.empty()) {
                auto piece = block.substr(0, 8192);
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
                if (!out) return false;
                block.remove_prefix(piece.size());
                received += piece.size();
                double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
                int percent = total && *total ? static_cast<int>(100 * received / *total) : 0;
                double speed = elapsed > 0 ? received / elapsed / 1024 : 0;
                progress(percent, speed);
            }
            return true;
        });
    if (!response.ok()) throw std::runtime_error(fmt::format("HTTP {}", response.status));
    out.close();
    if (!out) throw std::runtime_error("无法写入 " + platform::path_text(file));
    if (!expected_digest.empty()) {
        auto colon = expected_digest.find(':');
        if (colon == std::string::npos)
            throw std::runtime_error("无效的校验值: " + expected_digest);
        if (file_digest_hex(file, expected_digest.substr(0, colon)) !=
            expected_digest.substr(colon + 1)) {
            throw DigestMismatch();
        }
    }
}

}  // namespace varnel::selfupdate
