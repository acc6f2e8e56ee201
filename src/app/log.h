#pragma once
// The tray program's process-wide log: logs/app.log in the program folder plus standard error.
// Any thread may write; each record is written whole and flushed. Writing never throws.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace varnel::log {

enum class Level { Info, Warning, Error, Critical };

std::string_view level_name(Level level);

class Logger {
  public:
    // Receives every record after formatting (tests use it to read what was logged). Runs
    // under the logger's lock: it must not log itself.
    using Observer = std::function<void(Level, const std::string& message)>;

    void write(Level level, std::string_view message, std::string_view stack = {});
    void info(std::string_view message) { write(Level::Info, message); }
    void warning(std::string_view message) { write(Level::Warning, message); }
    void error(std::string_view message) { write(Level::Error, message); }
    void critical(std::string_view message) { write(Level::Critical, message); }
    // An ERROR record whose following lines describe the exception (type chain and text).
    void exception(std::string_view message, const std::exception& e);
    void exception(std::string_view message, std::exception_ptr e);

    // Attaches logs/app.log under `logs_folder` (created when missing). Without a folder, or
    // when it cannot be created or opened, records go to standard error only.
    void attach_file(const std::filesystem::path& logs_folder);
    void set_stderr(bool enabled);

    // Returns an id for remove_observer.
    int add_observer(Observer observer);
    void remove_observer(int id);

    static constexpr std::uintmax_t kMaxBytes = 1'048'576;
    static constexpr int kBackupCount = 3;

  private:
    void rotate_locked(std::size_t incoming);
    void open_locked();
    std::mutex mutex_;
    struct State;
    std::shared_ptr<State> state_;
};

// Returns the process-wide logger. The first call attaches logs/ in the program folder and
// standard error; later calls return the same logger.
Logger& setup_logging();
// The same logger, attached to `logs_folder` on first use (tests and tools).
Logger& setup_logging(const std::filesystem::path& logs_folder);

template <typename... Args>
void info(fmt::format_string<Args...> f, Args&&... args) {
    setup_logging().info(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void warning(fmt::format_string<Args...> f, Args&&... args) {
    setup_logging().warning(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void error(fmt::format_string<Args...> f, Args&&... args) {
    setup_logging().error(fmt::format(f, std::forward<Args>(args)...));
}
template <typename... Args>
void critical(fmt::format_string<Args...> f, Args&&... args) {
    setup_logging().critical(fmt::format(f, std::forward<Args>(args)...));
}

// Captures the records written while it lives (for tests).
class Capture {
  public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    std::string text() const;  // "LEVEL - message\n" per record
    bool contains(std::string_view needle) const;

  private:
    mutable std::mutex mutex_;
    std::string text_;
    int id_;
};

}  // namespace varnel::log
