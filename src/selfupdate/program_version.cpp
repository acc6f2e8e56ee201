#include "selfupdate/program_version.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel::selfupdate {

namespace {

bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Parts as digit strings without leading zeros, so numbers of any length compare exactly. A part
// may carry blanks around it and a plus sign, as whole-number text usually may.
std::vector<std::string> parts_of(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '.' && text[i] != '-') continue;
        std::string_view part = text.substr(start, i - start);
        start = i + 1;
        while (!part.empty() && is_blank(part.front())) part.remove_prefix(1);
        while (!part.empty() && is_blank(part.back())) part.remove_suffix(1);
        if (!part.empty() && part.front() == '+') part.remove_prefix(1);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos) {
            throw std::invalid_argument("无法识别的版本号: " + std::string(text));
        }
        auto first = part.find_first_not_of('0');
        parts.emplace_back(first == std::string_view::npos ? "0" : part.substr(first));
    }
    return parts;
}

int compare_number(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

int compare_versions(std::string_view a, std::string_view b) {
    auto pa = parts_of(a);
    auto pb = parts_of(b);
    for (std::size_t i = 0; i < std::min(pa.size(), pb.size()); ++i) {
        if (int c = compare_number(pa[i], pb[i])) return c;
    }
    if (pa.size() == pb.size()) return 0;
    return pa.size() < pb.size() ? -1 : 1;
}

}  // namespace varnel::selfupdate
