#pragma once
// One watched account: turns the watcher's events for Corvane.lua into debounced sync runs
// that read the source stably, retry, and write the account data file and the TOC.
// dispatch runs on the watcher's thread, each run on a delayed-call thread of its own;
// request_sync, cancel and ensure_current may be called from any thread.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/delayed_call.h"
#include "platform/folder_watcher.h"
#include "sync/constants.h"
#include "sync/varnel_accounts.h"

namespace varnel::sync {

// (modification time in nanoseconds, size in bytes) as the system reports them.
struct FileSignature {
    std::int64_t mtime_ns = 0;
    std::uintmax_t size = 0;
    friend bool operator==(const FileSignature&, const FileSignature&) = default;
};

// Throws std::filesystem::filesystem_error.
FileSignature GetFileSignature(const std::filesystem::path& path);

// Raised inside a run once its handler is cancelled; the run absorbs it.
class SyncCancelled : public std::runtime_error {
  public:
    SyncCancelled() : std::runtime_error("账号同步任务已取消") {}
};

// A source that changed while it was read, or that is not UTF-8.
class SourceReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A set-once flag that waiting threads can be woken by.
class StopFlag {
  public:
    void set();
    bool is_set() const;
    // Waits up to `timeout`; true when the flag is (or becomes) set.
    bool wait_for(Seconds timeout) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_ = false;
};

// The decoded text of a source that did not change while it was read, and its signature.
struct StableLines {
    std::string text;
    FileSignature signature;
};
// Signature, pause, whole read, signature again; throws SourceReadError when the two
// signatures differ, the byte count differs from the size, or the bytes are not UTF-8.
// `stopped` cuts the pause short (SyncCancelled).
StableLines _read_stable_lines(const std::filesystem::path& path,
                               Seconds pause = SYNC_STABLE_READ_SECONDS,
                               const StopFlag* stopped = nullptr);

// The account data file text for `source`, read stably: exactly what a sync attempt writes.
// `signature` receives the source's signature as read.
std::string extract_account_file(const std::filesystem::path& source, std::string_view account,
                                 Seconds pause = SYNC_STABLE_READ_SECONDS,
                                 const StopFlag* stopped = nullptr,
                                 FileSignature* signature = nullptr);

// Counts runs in progress, so that their owner can wait for them before it goes away.
class RunTracker {
  public:
    void begin();
    void end();
    bool wait_idle(std::chrono::milliseconds timeout) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    int active_ = 0;
};

// The waits of the sync; the defaults are the program's. Benchmarks drop the pause.
struct SyncTiming {
    Seconds debounce = SYNC_DEBOUNCE_SECONDS;
    Seconds stable_read = SYNC_STABLE_READ_SECONDS;
    std::array<Seconds, 4> retry_delays = SYNC_RETRY_DELAYS;
};

class FileHandler : public std::enable_shared_from_this<FileHandler> {
  public:
    using Timing = SyncTiming;

    FileHandler(std::string accountName, std::filesystem::path savePath, std::string wowType,
                std::filesystem::path sourcePath, std::shared_ptr<VarnelAccounts> accounts,
                std::shared_ptr<RunTracker> tracker = nullptr, Timing timing = {});

    // Every watcher event; an error while handling one is logged and never reaches the
    // watcher.
    void dispatch(const platform::FolderEvent& event);
    void on_modified(const platform::FolderEvent& event);
    void on_created(const platform::FolderEvent& event);
    void on_moved(const platform::FolderEvent& event);

    // Arms a run of the given path (the stored source path when empty), replacing a pending
    // one: 0 s later when immediate, else after the debounce.
    void request_sync(const std::optional<std::filesystem::path>& file_path = std::nullopt,
                      std::string_view reason = "文件事件", bool immediate = false);
    // One sync attempt: the account data file, the TOC, the loader when missing. Returns the
    // signature of the source as read.
    FileSignature process_file(const std::filesystem::path& file_path);
    void ensure_active() const;  // throws SyncCancelled once cancelled
    // For good: no run starts or writes after its next check.
    void cancel();
    // Asks for a run when the source changed since the last success or the account data
    // file is missing.
    void ensure_current();

    bool cancelled() const { return _stopped.is_set(); }
    std::uint64_t generation() const;
    std::optional<FileSignature> last_success() const;
    const std::string& account() const { return accountName; }
    const std::string& flavour() const { return wowType; }
    std::filesystem::path account_file() const;

  private:
    void _run_sync(std::uint64_t generation, std::filesystem::path file_path, std::string reason);
    void run_attempts(std::uint64_t generation, const std::filesystem::path& file_path,
                      const std::string& reason);
    bool is_current(std::uint64_t generation) const;

    const std::string accountName;
    const std::filesystem::path savePath;
    const std::string wowType;
    const std::shared_ptr<VarnelAccounts> accounts_;
    const std::shared_ptr<RunTracker> tracker_;
    const Timing timing_;

    mutable std::recursive_mutex _lock;  // guards the four fields below
    std::filesystem::path sourcePath;
    std::optional<FileSignature> last_success_signature;
    std::shared_ptr<DelayedCall> _timer;
    std::uint64_t _generation = 0;

    StopFlag _stopped;
    // Attempts of one handler take turns, so an older attempt never writes after a newer one.
    std::mutex attempt_mutex_;
};

}  // namespace varnel::sync
