#include "updater/updater_log.h"
#include "app/exception_text.h"
#include "platform/text.h"

#include <chrono>
#include <ctime>
#include <system_error>

#include <fmt/chrono.h>

namespace varnel::updater {

namespace fs = std::filesystem;

namespace {

std::string timestamp_with_millis() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    return fmt::format("{:%Y-%m-%d %H:%M:%S},{:03d}", fmt::localtime(seconds),
                       static_cast<int>(millis.count()));
}

}  // namespace

UpdaterLog::UpdaterLog(const fs::path& file) : file_(file) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
    std::error_code ec;
    out_ = platform::File::open(file, platform::File::Mode::Append, ec);
    if (ec) throw std::system_error(ec, platform::path_text(file));
}

UpdaterLog::~UpdaterLog() {
    std::error_code ec;
    out_.close(ec);
}

void UpdaterLog::write(std::string_view level, std::string_view message, std::string_view stack) {
    std::string line = fmt::format("{} [{}] {}\n", timestamp_with_millis(), level, message);
    if (!stack.empty()) {
        line += stack;
        line += '\n';
    }
    std::error_code ec;
    out_.write_all(line, ec);  // a record that cannot be written is dropped
}

void UpdaterLog::exception(std::string_view level, std::string_view message, std::exception_ptr e) {
    write(level, message, log::exception_text(e));
}

}  // namespace varnel::updater
