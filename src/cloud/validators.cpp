#include "cloud/validators.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "cloud/digest.h"

namespace varnel::cloud {
namespace {

[[noreturn]] void invalid(std::string_view field) {
    throw CloudBackupError(fmt::format("服务器返回的{}无效", field));
}

[[noreturn]] void untrusted(std::string_view field) {
    throw CloudBackupError(fmt::format("服务器返回了不受信任的{}", field));
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool is_allowed_wow_type(std::string_view flavour) {
    return std::find(std::begin(ALLOWED_WOW_TYPES), std::end(ALLOWED_WOW_TYPES), flavour) !=
           std::end(ALLOWED_WOW_TYPES);
}

bool is_config_file_name(std::string_view name) {
    return std::find(std::begin(CONFIG_FILE_NAMES), std::end(CONFIG_FILE_NAMES), name) !=
           std::end(CONFIG_FILE_NAMES);
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, cp = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, cp = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3f);
        }
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

std::size_t utf8_length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
    }));
}

std::string _bounded_text(const nlohmann::json& value, std::string_view field,
                          std::size_t max_length, bool allow_empty) {
    if (!value.is_string()) invalid(field);
    const auto& text = value.get_ref<const std::string&>();
    if ((text.empty() && !allow_empty) || utf8_length(text) > max_length ||
        text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        invalid(field);
    return text;
}

std::int64_t _positive_int(const nlohmann::json& value, std::string_view field, bool allow_zero) {
    std::int64_t number = 0;
    if (value.is_number_integer()) {
        number = value.get<std::int64_t>();
    } else if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            invalid(field);
        number = static_cast<std::int64_t>(u);
    } else if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) invalid(field);
        number = static_cast<std::int64_t>(d);
    } else if (value.is_string()) {
        std::string_view s = value.get_ref<const std::string&>();
        auto blank = [](char c) {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
        };
        while (!s.empty() && blank(s.front())) s.remove_prefix(1);
        while (!s.empty() && blank(s.back())) s.remove_suffix(1);
        if (!s.empty() && s.front() == '+') s.remove_prefix(1);
        const bool negative = !s.empty() && s.front() == '-';
        if (negative) s.remove_prefix(1);
        if (s.empty() ||
            !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            invalid(field);
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), number);
        if (ec != std::errc() || end != s.data() + s.size()) invalid(field);
        if (negative) number = -number;
    } else {
        invalid(field);  // booleans, null, lists, objects
    }
    if (number < 0 || (number == 0 && !allow_zero)) invalid(field);
    return number;
}

std::string _validated_https_url(const nlohmann::json& value, std::string_view field,
                                 const std::set<std::string>& allowed_hosts) {
    const std::string url = _bounded_text(value, field, 4096);
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos || lower(url.substr(0, scheme_end)) != "https")
        untrusted(field);
    if (url.find('#') != std::string::npos) untrusted(field);
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f || c == '\\') untrusted(field);
    const std::size_t authority_begin = scheme_end + 3;
    const std::size_t authority_end = url.find_first_of("/?", authority_begin);
    const std::string authority = url.substr(
        authority_begin,
        authority_end == std::string::npos ? std::string::npos : authority_end - authority_begin);
    if (authority.find('@') != std::string::npos) untrusted(field);  // user name or password
    std::string host = authority;
    std::string port;
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) untrusted(field);
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (!port.empty() && port.front() != ':') untrusted(field);
        if (!port.empty()) port.erase(0, 1);
    } else if (const auto colon = host.find(':'); colon != std::string::npos) {
        port = host.substr(colon + 1);
        host.resize(colon);
    }
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        port.size() > 5)
        untrusted(field);
    if (host.empty() || !allowed_hosts.contains(lower(host))) untrusted(field);
    return url;
}

bool _safe_account_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && utf8_length(name) <= 128 &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_lower_hex(std::string_view text, std::size_t digits) {
    return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::pair<std::string, std::string> file_hashes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::filesystem::filesystem_error("cannot open", path,
                                                std::make_error_code(std::errc::io_error));
    Digest md5(Digest::Kind::Md5), sha(Digest::Kind::Sha256);
    std::string chunk(kChunkBytes, '\0');
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        md5.update(std::string_view(chunk.data(), n));
        sha.update(std::string_view(chunk.data(), n));
    }
    if (in.bad())
        throw std::filesystem::filesystem_error("cannot read", path,
                                                std::make_error_code(std::errc::io_error));
    return {md5.hex(), sha.hex()};
}

}  // namespace varnel::cloud
