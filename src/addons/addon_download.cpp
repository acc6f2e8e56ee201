#include "addons/addon_download.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace varnel::addons {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBlock = 65'536;

bool parse_decimal(std::string_view s, std::uint64_t& value) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && ptr == s.data() + s.size();
}

struct ContentRange {
    std::uint64_t first = 0, last = 0;
    std::optional<std::uint64_t> complete;  // nothing for "*"
};

// "bytes FIRST-LAST/COMPLETE" with COMPLETE a number or "*".
std::optional<ContentRange> parse_content_range(std::string_view v) {
    if (!v.starts_with("bytes ")) return std::nullopt;
    v.remove_prefix(6);
    auto dash = v.find('-');
    auto slash = v.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    ContentRange r;
    if (!parse_decimal(v.substr(0, dash), r.first) ||
        !parse_decimal(v.substr(dash + 1, slash - dash - 1), r.last))
        return std::nullopt;
    auto total = v.substr(slash + 1);
    if (total != "*") {
        std::uint64_t n = 0;
        if (!parse_decimal(total, n)) return std::nullopt;
        r.complete = n;
    }
    return r;
}

}  // namespace

fs::path partial_path(const fs::path& local_path) {
    fs::path p = local_path;
    p += ".part";
    return p;
}

void download_package(http::Client& client, const std::string& url, const fs::path& local_path,
                      std::uint64_t limit) {
    const fs::path part = partial_path(local_path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::error_code ec;
        std::uint64_t offset = 0;
        if (fs::is_regular_file(part, ec)) offset = fs::file_size(part, ec);
        if (ec) offset = 0;
        if (offset > limit) {
            fs::remove(part, ec);
            offset = 0;
        }

        http::Request request;
        request.url = url;
        request.follow_redirects = false;
        request.connect_timeout = std::chrono::seconds(60);
        request.read_timeout = std::chrono::seconds(60);
        request.block_size = kBlock;
        if (offset > 0) request.range_from = offset;

        std::optional<AddonPackageError> failure;
        bool reset = false;
        std::optional<std::uint64_t> expected;
        std::uint64_t received = 0;
        std::ofstream out;
        std::optional<std::string> write_error;

        auto on_headers = [&](const http::Response& r) -> bool {
            if (r.status == 416 && offset > 0) {
                reset = true;
                return false;
            }
            if (r.status >= 400) {
                failure.emplace(fmt::format("服务器返回错误状态: {}", r.status));
                return false;
            }
            bool append = false;
            if (r.status == 206) {
                auto range = parse_content_range(r.header("Content-Range").value_or(""));
                if (!range || range->first != offset || range->last < offset) {
                    failure.emplace("服务器断点续传范围与本地临时文件不一致");
                    return false;
                }
                if (!range->complete || *range->complete != range->last + 1) {
                    failure.emplace("服务器续传没有覆盖到插件包末尾");
                    return false;
                }
                if (*range->complete > limit) {
                    failure.emplace("服务器插件包超过下载大小限制");
                    return false;
                }
                expected = range->last - range->first + 1;
                append = true;
            } else if (r.status == 200) {
                offset = 0;
            } else {
                failure.emplace(fmt::format("服务器返回不支持的下载状态: {}", r.status));
                return false;
            }
            if (auto length = r.header("Content-Length")) {
                std::uint64_t n = 0;
                if (!parse_decimal(*length, n)) {
                    failure.emplace("服务器 Content-Length 无效");
                    return false;
                }
                if (r.status == 206 && n != *expected) {
                    failure.emplace("服务器续传长度元数据不一致");
                    return false;
                }
                if (r.status == 200) expected = n;
            }
            if (expected && offset + *expected > limit) {
                failure.emplace("服务器插件包超过下载大小限制");
                return false;
            }
            out.open(part, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
            if (!out) {
                write_error = std::error_code(errno, std::generic_category()).message();
                return false;
            }
            return true;
        };
        auto on_block = [&](std::string_view block) -> bool {
            if (!out.write(block.data(), static_cast<std::streamsize>(block.size()))) {
                write_error = std::error_code(errno, std::generic_category()).message();
                return false;
            }
            received += block.size();
            if (offset + received > limit) {
                failure.emplace("服务器插件包超过下载大小限制");
                return false;
            }
            return true;
        };

        auto response = client.stream(request, on_headers, on_block);
        if (out.is_open()) {
            out.close();
            if (!out && !write_error)
                write_error = std::error_code(errno, std::generic_category()).message();
        }
        if (reset) {
            fs::remove(part, ec);
            continue;
        }
        if (failure) throw *failure;
        if (write_error)
            throw fs::filesystem_error(*write_error, part,
                                       std::make_error_code(std::errc::io_error));
        if (response.status != 200 && response.status != 206)
            throw AddonPackageError(fmt::format("服务器返回不支持的下载状态: {}", response.status));
        if (expected && received != *expected)
            throw AddonPackageError("插件包下载长度与服务器声明不一致");
        fs::rename(part, local_path);
        return;
    }
    throw AddonPackageError("服务器拒绝恢复下载，已重置临时文件");
}

}  // namespace varnel::addons
