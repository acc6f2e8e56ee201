#include "addons/versions.h"

#include <cctype>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace varnel::addons {

const std::set<std::string, std::less<>>& PLUGIN_UPDATE_ALLOWLIST() {
    static const std::set<std::string, std::less<>> names(kManagedAddons.begin(),
                                                          kManagedAddons.end());
    return names;
}

bool is_error_addon(std::string_view wowType, std::string_view addon) {
    return addon == "Ostravel" && wowType != "titan" && wowType != "classic" &&
           wowType != "anniversary";
}

bool is_valid_server_version(std::string_view version) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        while (i < version.size() && version[i] >= '0' && version[i] <= '9') ++i;
        std::size_t len = i - start;
        if (len == 0 || (len > 1 && version[start] == '0')) return false;
        ++parts;
        if (i == version.size()) return parts == 3;
        if (version[i] != '.' || parts == 3) return false;
        ++i;
    }
}

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Pieces as whole numbers; big pieces compare by their digits, so no overflow.
struct Number {
    bool negative = false;
    std::string digits;  // without leading zeros; "" is zero
};

Number parse_piece(std::string_view piece, std::string_view whole) {
    while (!piece.empty() && is_blank(piece.front())) piece.remove_prefix(1);
    while (!piece.empty() && is_blank(piece.back())) piece.remove_suffix(1);
    Number n;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        n.negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) throw std::invalid_argument("invalid version: '" + std::string(whole) + "'");
    for (char c : piece) {
        if (c < '0' || c > '9')
            throw std::invalid_argument("invalid version: '" + std::string(whole) + "'");
        if (n.digits.empty() && c == '0') continue;
        n.digits.push_back(c);
    }
    if (n.digits.empty()) n.negative = false;
    return n;
}

int compare(const Number& a, const Number& b) {
    if (a.negative != b.negative) return a.negative ? -1 : 1;
    int magnitude = 0;
    if (a.digits.size() != b.digits.size())
        magnitude = a.digits.size() < b.digits.size() ? -1 : 1;
    else if (a.digits != b.digits)
        magnitude = a.digits < b.digits ? -1 : 1;
    return a.negative ? -magnitude : magnitude;
}

std::vector<Number> pieces(std::string_view v) {
    std::vector<Number> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= v.size(); ++i) {
        if (i == v.size() || v[i] == '.' || v[i] == '-') {
            out.push_back(parse_piece(v.substr(start, i - start), v));
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

int _compare_versions(std::string_view a, std::string_view b) {
    auto pa = pieces(a);
    auto pb = pieces(b);
    for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i)
        if (int c = compare(pa[i], pb[i])) return c;
    if (pa.size() == pb.size()) return 0;
    return pa.size() < pb.size() ? -1 : 1;
}

bool contains_chinese(std::string_view text) {
    // U+4E00..U+9FFF are the three-byte sequences E4 B8 80 .. E9 BF BF.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        auto c0 = static_cast<unsigned char>(text[i]);
        if ((c0 & 0xF0) != 0xE0) continue;
        auto c1 = static_cast<unsigned char>(text[i + 1]);
        auto c2 = static_cast<unsigned char>(text[i + 2]);
        if ((c1 & 0xC0) != 0x80 || (c2 & 0xC0) != 0x80) continue;
        std::uint32_t cp = ((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
        if (cp >= 0x4E00 && cp <= 0x9FFF) return true;
    }
    return false;
}

std::string extract_version(std::string_view text) {
    constexpr std::string_view marker = "## Version:";
    auto at = text.find(marker);
    if (at == std::string_view::npos) return "0.0.0";
    std::size_t i = at + marker.size();
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) return "0.0.0";
    std::size_t end = text.find_first_of("\r\n", i);
    std::string version(
        text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    if (contains_chinese(version)) return "0.0.0";
    return version;
}

}  // namespace varnel::addons
