#include "updater/updater_log.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <system_error>
#include <typeinfo>

namespace varnel::updater {

namespace fs = std::filesystem;

namespace {

std::string timestamp_with_millis() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return fmt::format("{},{:03d}", buf, static_cast<int>(millis.count()));
}

void describe(std::string& out, const std::exception& e, int depth) {
    out +=
        fmt::format("{}{}: {}", depth ? "\nCaused by " : "Traceback: ", typeid(e).name(), e.what());
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        if (depth < 16) describe(out, inner, depth + 1);
    } catch (...) {
        out += "\nCaused by unknown exception";
    }
}

}  // namespace

std::string describe_exception(std::exception_ptr e) {
    std::string out;
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        describe(out, ex, 0);
    } catch (...) {
        out = "Traceback: unknown exception";
    }
    return out;
}

UpdaterLog::UpdaterLog(const fs::path& file) : file_(file) {
    if (file.has_parent_path()) fs::create_directories(file.parent_path());
#ifdef _WIN32
    out_ = _wfopen(file.c_str(), L"ab");
#else
    out_ = std::fopen(file.c_str(), "abe");  // close-on-exec
#endif
    if (!out_) throw std::system_error(errno, std::generic_category(), file.string());
}

UpdaterLog::~UpdaterLog() {
    if (out_) std::fclose(out_);
}

void UpdaterLog::write(std::string_view level, std::string_view message, std::string_view stack) {
    std::string line = fmt::format("{} [{}] {}\n", timestamp_with_millis(), level, message);
    if (!stack.empty()) {
        line += stack;
        line += '\n';
    }
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fflush(out_);
}

void UpdaterLog::exception(std::string_view level, std::string_view message, std::exception_ptr e) {
    write(level, message, describe_exception(e));
}

}  // namespace varnel::updater
