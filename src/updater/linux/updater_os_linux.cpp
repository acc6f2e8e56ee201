#ifdef _WIN32
#error "Linux backend compiled on Windows"
#endif
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "updater/file_retry.h"
#include "updater/updater_os.h"

extern "C" char** environ;

namespace varnel::updater {

namespace fs = std::filesystem;

std::optional<int> retryable_windows_error(const std::error_code& ec) {
    if (ec.category() != std::generic_category() && ec.category() != std::system_category()) {
        return std::nullopt;
    }
    switch (ec.value()) {
        case EBUSY:
        case ETXTBSY:
            return 32;
        case EAGAIN:
            return 33;
        default:
            return std::nullopt;
    }
}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

fs::path own_executable() { return fs::read_symlink("/proc/self/exe"); }

namespace {

fs::path find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest(path);
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

bool has_graphical_session() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

}  // namespace

bool show_error_dialog(std::string_view message) {
    fs::path zenity = has_graphical_session() ? find_on_path("zenity") : fs::path{};
    if (!zenity.empty()) {
        // Plain text: file paths in the message must not be read as markup.
        std::vector<std::string> args = {zenity.string(), "--error", "--no-markup",
                                         "--title=" + std::string(kErrorTitle),
                                         "--text=" + std::string(message)};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (posix_spawn(&pid, zenity.c_str(), nullptr, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            // zenity exits 0 or 1 once the dialog was closed; anything else means no dialog.
            if (WIFEXITED(status) && WEXITSTATUS(status) <= 1) return true;
        }
    }
    std::string text = std::string(kErrorTitle) + ": " + std::string(message) + "\n";
    [[maybe_unused]] auto written = ::write(STDERR_FILENO, text.data(), text.size());
    return false;
}

}  // namespace varnel::updater
