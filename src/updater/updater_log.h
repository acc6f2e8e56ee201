#pragma once
// The updater program's log of one update: the file named by --log, appended to, UTF-8, INFO
// and above, "2026-01-31 12:00:00,123 [INFO] message" per record, stack traces on the lines
// after their record. Single-threaded, like the updater.

#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/files.h"

namespace varnel::updater {

class UpdaterLog {
  public:
    // Creates the folder when missing and opens the file; throws std::system_error on failure.
    explicit UpdaterLog(const std::filesystem::path& file);
    ~UpdaterLog();
    UpdaterLog(const UpdaterLog&) = delete;
    UpdaterLog& operator=(const UpdaterLog&) = delete;

    void write(std::string_view level, std::string_view message, std::string_view stack = {});
    void info(std::string_view message) { write("INFO", message); }
    void warning(std::string_view message) { write("WARNING", message); }
    void error(std::string_view message) { write("ERROR", message); }
    // `level` record followed by the exception's description (log::exception_text).
    void exception(std::string_view level, std::string_view message, std::exception_ptr e);

    template <typename... Args>
    void info(fmt::format_string<Args...> f, Args&&... args) {
        info(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
    }
    template <typename... Args>
    void warning(fmt::format_string<Args...> f, Args&&... args) {
        warning(std::string_view(fmt::format(f, std::forward<Args>(args)...)));
    }

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    platform::File out_;
};

}  // namespace varnel::updater
