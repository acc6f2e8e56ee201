#include "sync/file_handler.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "app/file_routines.h"
#include "app/log.h"
#include "platform/files.h"
#include "sync/extract.h"

namespace varnel::sync {

namespace fs = std::filesystem;

FileSignature GetFileSignature(const fs::path& path) {
    auto mtime = platform::modified_time(path);
    auto size = fs::file_size(path);
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch());
    return {static_cast<std::int64_t>(ns.count()), size};
}

void StopFlag::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    cv_.notify_all();
}

bool StopFlag::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopFlag::wait_for(Seconds timeout) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return set_; });
}

namespace {

std::string read_all(const fs::path& path) {
    // Shared for renames and deletion, so the game can replace the file while it is read.
    std::error_code ec;
    std::string bytes = platform::read_whole_file(path, ec);
    if (ec) throw fs::filesystem_error("read", path, ec);
    return bytes;
}

}  // namespace

StableLines _read_stable_lines(const fs::path& path, Seconds pause, const StopFlag* stopped) {
    FileSignature before = GetFileSignature(path);
    if (stopped ? stopped->wait_for(pause) : (std::this_thread::sleep_for(pause), false))
        throw SyncCancelled();
    std::string bytes = read_all(path);
    FileSignature after = GetFileSignature(path);
    if (before != after || bytes.size() != after.size)
        throw SourceReadError("Corvane.lua仍在写入，稍后重试");
    std::size_t bad = 0;
    if (!is_valid_utf8(bytes, &bad))
        throw SourceReadError(fmt::format("Corvane.lua不是有效的UTF-8文本（第{}字节）", bad));
    return {std::move(bytes), after};
}

std::string extract_account_file(const fs::path& source, std::string_view account, Seconds pause,
                                 const StopFlag* stopped, FileSignature* signature) {
    StableLines read = _read_stable_lines(source, pause, stopped);
    if (signature) *signature = read.signature;
    return account_data_text(read.text, account);
}

void RunTracker::begin() {
    std::lock_guard lock(mutex_);
    ++active_;
}

void RunTracker::end() {
    {
        std::lock_guard lock(mutex_);
        --active_;
    }
    cv_.notify_all();
}

bool RunTracker::wait_idle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, timeout, [&] { return active_ == 0; });
}

namespace {
struct RunToken {
    explicit RunToken(std::shared_ptr<RunTracker> t) : tracker(std::move(t)) { tracker->begin(); }
    ~RunToken() { tracker->end(); }
    std::shared_ptr<RunTracker> tracker;
};
}  // namespace

FileHandler::FileHandler(std::string accountName, fs::path savePath, std::string wowType,
                         fs::path sourcePath, std::shared_ptr<VarnelAccounts> accounts,
                         std::shared_ptr<RunTracker> tracker, Timing timing)
    : accountName(std::move(accountName)),
      savePath(std::move(savePath)),
      wowType(std::move(wowType)),
      accounts_(std::move(accounts)),
      tracker_(std::move(tracker)),
      timing_(timing),
      sourcePath(std::move(sourcePath)) {}

fs::path FileHandler::account_file() const { return savePath / path_of(accountName + ".lua"); }

std::uint64_t FileHandler::generation() const {
    std::lock_guard lock(_lock);
    return _generation;
}

std::optional<FileSignature> FileHandler::last_success() const {
    std::lock_guard lock(_lock);
    return last_success_signature;
}

void FileHandler::dispatch(const platform::FolderEvent& event) {
    try {
        switch (event.kind) {
            case platform::FolderEventKind::Modified:
                on_modified(event);
                break;
            case platform::FolderEventKind::Created:
                on_created(event);
                break;
            case platform::FolderEventKind::Moved:
                on_moved(event);
                break;
            case platform::FolderEventKind::Overflow:
                // Events were lost; the source may have changed among them.
                request_sync();
                break;
            case platform::FolderEventKind::Deleted:
                break;
        }
    } catch (const std::exception& e) {
        log::setup_logging().exception(
            fmt::format("账号同步事件处理异常，监听器将继续运行: {}/{}: {}", wowType, accountName,
                        e.what()),
            e);
    } catch (...) {
        log::setup_logging().exception(
            fmt::format("账号同步事件处理异常，监听器将继续运行: {}/{}: {}", wowType, accountName,
                        "unknown error"),
            std::current_exception());
    }
}

namespace {
// The file-name part equals Corvane.lua without regard to case, as Windows compares names.
bool names_source(const fs::path& path) {
    std::string name = utf8(path.filename());
    if (name.size() != CorvaneLuaName.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char a = name[i], b = CorvaneLuaName[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}
}  // namespace

void FileHandler::on_modified(const platform::FolderEvent& event) {
    if (!event.is_directory && names_source(event.src_path)) request_sync(event.src_path);
}

void FileHandler::on_created(const platform::FolderEvent& event) {
    if (!event.is_directory && names_source(event.src_path)) request_sync(event.src_path);
}

void FileHandler::on_moved(const platform::FolderEvent& event) {
    if (!event.is_directory && names_source(event.dest_path)) request_sync(event.dest_path);
}

void FileHandler::request_sync(const std::optional<fs::path>& file_path, std::string_view reason,
                               bool immediate) {
    if (cancelled()) return;
    std::shared_ptr<DelayedCall> previous, next;
    {
        std::lock_guard lock(_lock);
        if (cancelled()) return;
        fs::path path = file_path && !file_path->empty() ? *file_path : sourcePath;
        if (path.empty()) return;
        sourcePath = path;
        std::uint64_t number = ++_generation;
        auto delay = immediate ? Seconds{0} : timing_.debounce;
        // The token counts the run from arming until it has finished or been cancelled.
        auto token = tracker_ ? std::make_shared<RunToken>(tracker_) : nullptr;
        next = std::make_shared<DelayedCall>(
            delay, [self = shared_from_this(), number, path, why = std::string(reason), token] {
                self->_run_sync(number, path, why);
            });
        previous = std::exchange(_timer, next);
    }
    if (previous) previous->cancel();
    next->start();
}

bool FileHandler::is_current(std::uint64_t generation) const {
    std::lock_guard lock(_lock);
    return generation == _generation;
}

void FileHandler::_run_sync(std::uint64_t generation, fs::path file_path, std::string reason) {
    run_attempts(generation, file_path, reason);
    std::lock_guard lock(_lock);
    if (generation == _generation) _timer.reset();
}

void FileHandler::run_attempts(std::uint64_t generation, const fs::path& file_path,
                               const std::string& reason) {
    constexpr int kAttempts = static_cast<int>(SYNC_RETRY_DELAYS.size());
    std::exception_ptr last_error;
    std::string last_text;
    for (int n = 1; n <= kAttempts; ++n) {
        if (!is_current(generation)) return;
        if (_stopped.wait_for(timing_.retry_delays[n - 1])) return;
        // A request that arrived during the wait has its own run.
        if (!is_current(generation)) return;
        try {
            FileSignature signature = process_file(file_path);
            std::lock_guard lock(_lock);
            last_success_signature = signature;
            return;
        } catch (const SyncCancelled&) {
            return;
        } catch (const std::exception& e) {
            last_error = std::current_exception();
            last_text = e.what();
        } catch (...) {
            last_error = std::current_exception();
            last_text = "unknown error";
        }
        if (n < kAttempts) {
            log::warning("账号同步暂时失败，将重试({}/{}): {}/{}, reason={}, error={}", n,
                         kAttempts, wowType, accountName, reason, last_text);
        }
    }
    log::setup_logging().exception(
        fmt::format("账号同步失败，等待下次事件或健康检查: {}/{}, reason={}, error={}", wowType,
                    accountName, reason, last_text),
        last_error);
}

FileSignature FileHandler::process_file(const fs::path& file_path) {
    ensure_active();
    std::lock_guard turn(attempt_mutex_);
    FileSignature signature;
    std::string text =
        extract_account_file(file_path, accountName, timing_.stable_read, &_stopped, &signature);
    ensure_active();
    fs::path target = account_file();
    std::error_code exists_ec;
    if (text.size() == kAccountFileHeader.size() && fs::exists(target, exists_ec)) {
        // A source without any of the blocks (empty while the game writes it, or cut short by
        // another program) would empty the account's data file, and its characters would
        // vanish for everyone else: the last data stays until the source holds some again.
        log::warning("{}中没有角色数据，保留原有数据文件: {}/{}", utf8(file_path.filename()),
                     wowType, accountName);
        return signature;
    }
    _atomic_write_text(target, text);
    ensure_active();
    accounts_->SaveToc(savePath, wowType);
    std::error_code ec;
    if (!fs::exists(savePath / kLoaderName, ec)) {
        ensure_active();
        accounts_->SaveVarnelAccountsLua(savePath);
    }
    log::info("文件 {} 中的代码片段已提取并保存到文件 {}", utf8(file_path), utf8(target));
    return signature;
}

void FileHandler::ensure_active() const {
    if (cancelled()) throw SyncCancelled();
}

void FileHandler::cancel() {
    _stopped.set();
    std::shared_ptr<DelayedCall> pending;
    {
        std::lock_guard lock(_lock);
        ++_generation;
        pending = std::exchange(_timer, nullptr);
    }
    if (pending) pending->cancel();
}

void FileHandler::ensure_current() {
    fs::path source;
    {
        std::lock_guard lock(_lock);
        source = sourcePath;
    }
    if (cancelled() || source.empty()) return;
    FileSignature now;
    try {
        now = GetFileSignature(source);
    } catch (const std::exception&) {
        return;
    }
    std::optional<FileSignature> last = last_success();
    std::error_code ec;
    if (last && *last == now && fs::is_regular_file(account_file(), ec)) return;
    log::warning("检测到可能遗漏的文件变化，正在补充同步: {}/{}", wowType, accountName);
    request_sync(std::nullopt, "健康检查");
}

}  // namespace varnel::sync
