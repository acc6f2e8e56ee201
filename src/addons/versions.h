#pragma once
// Add-on names, version texts and their order, and which add-on each flavour supports.
// Pure functions: any thread.

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace varnel::addons {

// The managed add-ons in display order.
inline constexpr std::array<std::string_view, 3> kManagedAddons = {"Corvane", "VarnelX",
                                                                   "Ostravel"};
// The add-ons a manager may check, download or install.
const std::set<std::string, std::less<>>& PLUGIN_UPDATE_ALLOWLIST();

// True when `addon` is not supported in that flavour (Ostravel outside titan/classic/anniversary).
bool is_error_addon(std::string_view wowType, std::string_view addon);

// The server's version text: exactly three dot-separated ASCII numbers without leading zeros.
bool is_valid_server_version(std::string_view version);

// 1 when `a` is newer, 0 when equal, -1 when older; hyphens count as dots, a shorter prefix is
// older. Throws std::invalid_argument when a piece is not a number.
int _compare_versions(std::string_view a, std::string_view b);

// Any CJK ideograph (U+4E00 to U+9FFF) in UTF-8 text.
bool contains_chinese(std::string_view text);

// The version after the first "## Version:" of a .toc text; "0.0.0" when missing or Chinese.
std::string extract_version(std::string_view toc_text);

}  // namespace varnel::addons
