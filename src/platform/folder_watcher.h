#pragma once
// Change notification for one folder, not recursive. Any thread may construct, start, stop and
// join a watcher; the callback runs on a watching thread only, one event at a time. On Linux one
// thread (and one inotify instance) serves every watcher of the process, so callbacks return
// quickly; on Windows each watcher has a thread of its own.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

namespace varnel::platform {

enum class FolderEventKind {
    Created,
    Modified,
    Moved,     // within the folder; `dest_path` holds the new name
    Deleted,   // also a file moved out of the folder
    Overflow,  // the system dropped events; anything in the folder may have changed
};

struct FolderEvent {
    FolderEventKind kind = FolderEventKind::Modified;
    bool is_directory = false;
    std::filesystem::path src_path;   // the folder itself for Overflow
    std::filesystem::path dest_path;  // Moved only
};

class FolderWatcher {
  public:
    using Callback = std::function<void(const FolderEvent&)>;

    FolderWatcher();
    // Stops the thread and waits for it briefly; a thread stuck in its callback is left to
    // finish on its own.
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Watches `folder` (once, before start). Throws std::system_error when the folder cannot
    // be watched.
    void schedule(const std::filesystem::path& folder, Callback callback);
    // Starts the event thread. Throws std::system_error (or std::logic_error without a
    // schedule) on failure.
    void start();
    // Asks the thread to end; returns at once. Never throws.
    void stop() noexcept;
    // Waits until the thread has ended; false when it is still running after `timeout`.
    bool join(std::chrono::milliseconds timeout);
    // True from start until the thread ends (after stop, or when the folder itself goes away).
    bool is_alive() const;

    struct Impl;

  private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace varnel::platform
