#pragma once
// Validators of values that the cloud service returns, and the digests of files. Any thread.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "cloud/cloud_error.h"

namespace varnel::cloud {

// A text of at most `max_length` characters without CR, LF or NUL (empty only when allowed);
// otherwise CloudBackupError "服务器返回的{field}无效".
std::string _bounded_text(const nlohmann::json& value, std::string_view field,
                          std::size_t max_length = 1024, bool allow_empty = false);

// A whole number from a number (fraction cut off) or a decimal text (blanks around allowed);
// booleans, negatives and (unless allowed) zero fail with "服务器返回的{field}无效".
std::int64_t _positive_int(const nlohmann::json& value, std::string_view field,
                           bool allow_zero = false);

// An https address whose lower-cased host is one of `allowed_hosts`, without user name,
// password or fragment; otherwise "服务器返回了不受信任的{field}". Returned unchanged.
std::string _validated_https_url(const nlohmann::json& value, std::string_view field,
                                 const std::set<std::string>& allowed_hosts);

// Not empty, not "." or "..", at most 128 characters, no "/", "\" or NUL.
bool _safe_account_name(std::string_view name);

bool is_lower_hex(std::string_view text, std::size_t digits);
bool is_valid_utf8(std::string_view text);
// Characters (code points) of UTF-8 text.
std::size_t utf8_length(std::string_view text);

// (MD5, SHA-256) of a file as lower-case hexadecimal, read in chunks of 1 MiB.
std::pair<std::string, std::string> file_hashes(const std::filesystem::path& path);

}  // namespace varnel::cloud
