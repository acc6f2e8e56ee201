#include "selfupdate/program_version.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnel::selfupdate {

namespace {

// Parts as digit strings without leading zeros, so numbers of any length compare exactly.
std::vector<std::string> parts_of(std::string_view text) {
    std::vector<std::string> parts;
    std::string current;
    auto finish = [&] {
        if (current.empty()) {
            throw std::invalid_argument("无法识别的版本号: " + std::string(text));
        }
        auto first = current.find_first_not_of('0');
        parts.push_back(first == std::string::npos ? "0" : current.substr(first));
        current.clear();
    };
    for (char c : text) {
        if (c == '.' || c == '-') {
            finish();
        } else if (c >= '0' && c <= '9') {
            current += c;
        } else {
            throw std::invalid_argument("无法识别的版本号: " + std::string(text));
        }
    }
    finish();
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
