#include "app/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "app/exception_text.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace varnel::log {

namespace fs = std::filesystem;

struct Logger::State {
    fs::path file;            // empty: no file output
    platform::File out;       // open app.log, appended to
    std::uintmax_t size = 0;  // bytes in app.log
    bool to_stderr = true;
    int next_observer = 1;
    std::map<int, Observer> observers;
};

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Info:
            return "INFO";
        case Level::Warning:
            return "WARNING";
        case Level::Error:
            return "ERROR";
        case Level::Critical:
            return "CRITICAL";
    }
    return "INFO";
}

namespace {

std::string timestamp() {
    std::tm local = platform::local_time(std::time(nullptr));
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return buf;
}

}  // namespace

void Logger::write(Level level, std::string_view message, std::string_view stack) {
    try {
        std::string line = fmt::format("{} - {} - {}", timestamp(), level_name(level), message);
        if (!stack.empty()) {
            line += '\n';
            line += stack;
        }
        line += '\n';
        std::lock_guard lock(mutex_);
        if (!state_) state_ = std::make_shared<State>();
        if (state_->out.is_open()) {
            rotate_locked(line.size());
            if (state_->out.is_open()) {
                std::error_code ec;
                state_->out.write_all(line, ec);  // a failed write drops the record
                if (!ec) state_->size += line.size();
            }
        }
        if (state_->to_stderr) platform::write_stderr(line);
        std::string plain(message);
        for (auto& [id, observer] : state_->observers) observer(level, plain);
    } catch (...) {
        // A record that cannot be written is dropped; logging never interrupts the caller.
    }
}

void Logger::exception(std::string_view message, const std::exception& e) {
    write(Level::Error, message, exception_text(e));
}

void Logger::exception(std::string_view message, std::exception_ptr e) {
    write(Level::Error, message, exception_text(e));
}

// Rolls app.log over to app.log.1 (older files shift, the fourth is dropped) when the
// record would take it past kMaxBytes; a record is never split across files.
void Logger::rotate_locked(std::size_t incoming) {
    if (state_->size == 0 || state_->size + incoming <= kMaxBytes) return;
    std::error_code ec;
    state_->out.close(ec);
    const fs::path& base = state_->file;
    auto numbered = [&](int n) {
        fs::path p = base;
        p += "." + std::to_string(n);
        return p;
    };
    platform::remove_file(numbered(kBackupCount), ec);
    for (int n = kBackupCount - 1; n >= 1; --n) {
        if (platform::exists_no_follow(numbered(n)))
            platform::replace_file(numbered(n), numbered(n + 1), ec);
    }
    platform::replace_file(base, numbered(1), ec);
    open_locked();
}

// Opens app.log for appending; without it, records go to standard error only.
void Logger::open_locked() {
    std::error_code ec;
    state_->out = platform::File::open(state_->file, platform::File::Mode::Append, ec);
    state_->size = ec ? 0 : state_->out.size(ec);
}

void Logger::attach_file(const fs::path& logs_folder) {
    std::lock_guard lock(mutex_);
    if (!state_) state_ = std::make_shared<State>();
    std::error_code ec;
    state_->out.close(ec);
    fs::create_directories(logs_folder, ec);
    state_->file = logs_folder / "app.log";
    open_locked();
}

void Logger::set_stderr(bool enabled) {
    std::lock_guard lock(mutex_);
    if (!state_) state_ = std::make_shared<State>();
    state_->to_stderr = enabled;
}

int Logger::add_observer(Observer observer) {
    std::lock_guard lock(mutex_);
    if (!state_) state_ = std::make_shared<State>();
    int id = state_->next_observer++;
    state_->observers.emplace(id, std::move(observer));
    return id;
}

void Logger::remove_observer(int id) {
    std::lock_guard lock(mutex_);
    if (state_) state_->observers.erase(id);
}

namespace {
Logger& instance() {
    static Logger* logger = new Logger();  // never destroyed: threads may log during exit
    return *logger;
}

std::once_flag& setup_once() {
    static std::once_flag once;
    return once;
}
}  // namespace

Logger& setup_logging() {
    std::call_once(setup_once(), [] {
        std::error_code ec;
        auto folder = platform::program_folder(ec);
        if (!ec) instance().attach_file(folder / "logs");
    });
    return instance();
}

Logger& setup_logging(const fs::path& logs_folder) {
    std::call_once(setup_once(), [&] { instance().attach_file(logs_folder); });
    return instance();
}

Capture::Capture() {
    id_ = instance().add_observer([this](Level level, const std::string& message) {
        std::lock_guard lock(mutex_);
        text_ += fmt::format("{} - {}\n", level_name(level), message);
    });
}

Capture::~Capture() { instance().remove_observer(id_); }

std::string Capture::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

bool Capture::contains(std::string_view needle) const {
    return text().find(needle) != std::string::npos;
}

}  // namespace varnel::log
