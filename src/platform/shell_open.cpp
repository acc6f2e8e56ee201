#include "platform/shell_open.h"

#include "platform/shell_open_backend.h"
#include "platform/text.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// An absolute http or https address without blanks or control characters.
bool openable_url(std::string_view url) {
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

}  // namespace

void open_path(const fs::path& target, std::error_code& ec) {
    ec.clear();
    if (!fs::exists(target, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    // An absolute path can never be taken for an option or an address by the opener.
    const fs::path absolute = fs::absolute(target, ec);
    if (ec) return;
    detail::hand_to_opener(absolute.native(), ec);
}

void open_url(std::string_view url, std::error_code& ec) {
    ec.clear();
    if (!openable_url(url)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    detail::hand_to_opener(path_from_utf8(url).native(), ec);
}

}  // namespace varnel::platform
