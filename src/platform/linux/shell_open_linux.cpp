#include "platform/shell_open.h"

#ifdef _WIN32
#error "Linux backend"
#endif

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/shell_open_common.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

// The desktop's opener from PATH; empty when there is none.
fs::path find_opener() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!dirs.empty()) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
        if (dir.empty()) continue;  // never the current folder
        fs::path candidate = fs::path(std::string(dir)) / "xdg-open";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

void start_opener(std::string argument, std::error_code& ec) {
    LaunchRequest request;
    request.executable = find_opener();
    if (request.executable.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    request.arguments = {std::move(argument)};
    start_detached(request, ec);
}

}  // namespace

void open_path(const fs::path& target, std::error_code& ec) {
    ec.clear();
    if (!fs::exists(target, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    // An absolute path can never be taken for an option or an address by the opener.
    fs::path absolute = fs::absolute(target, ec);
    if (ec) return;
    start_opener(absolute.string(), ec);
}

void open_url(std::string_view url, std::error_code& ec) {
    ec.clear();
    if (!detail::openable_url(url)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    start_opener(std::string(url), ec);
}

}  // namespace varnel::platform
