#include "platform/shell_open_backend.h"

#ifdef _WIN32
#error "Linux backend"
#endif

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"

namespace varnel::platform::detail {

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

}  // namespace

void hand_to_opener(const std::string& target, std::error_code& ec) {
    LaunchRequest request;
    request.executable = find_opener();
    if (request.executable.empty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    request.arguments = {target};
    start_detached(request, ec);
}

}  // namespace varnel::platform::detail
