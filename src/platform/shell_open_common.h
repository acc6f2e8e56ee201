#pragma once
// What both backends of shell_open.h check before they start anything.

#include <string_view>

namespace varnel::platform::detail {

// An absolute http or https address without blanks or control characters.
inline bool openable_url(std::string_view url) {
    auto starts = [&](std::string_view scheme) {
        if (url.size() <= scheme.size()) return false;
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != scheme[i]) return false;
        }
        return true;
    };
    if (!starts("https://") && !starts("http://")) return false;
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7F) return false;
    }
    return true;
}

}  // namespace varnel::platform::detail
