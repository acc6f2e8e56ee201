// Folder watching with inotify: one inotify instance for every watcher of the process (the
// system allows each user only a few, 128 by default), read by one thread that runs every
// watcher's callback in turn. Watchers of the same folder share its watch. The instance and
// its thread start with the first watcher and stay for the life of the process; they cost
// nothing while no event arrives.
#ifndef __linux__
#error "folder_watcher_linux.cpp is the Linux backend"
#endif

#include "platform/folder_watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace varnel::platform {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;

// A move out of the folder shows only its IN_MOVED_FROM half; it is reported as a deletion
// once no matching IN_MOVED_TO has arrived within this time.
constexpr std::chrono::milliseconds kMovePairing{20};

std::system_error os_error(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

class Hub;

}  // namespace

struct FolderWatcher::Impl {
    fs::path folder;
    Callback callback;
    int wd = -1;

    // The state the watcher's users wait on.
    std::mutex mutex;
    std::condition_variable ended_cv;
    bool running = false;  // from start until the watcher has ended
    bool started_once = false;
    bool ended = false;

    // The hub's thread only.
    struct PendingMove {
        fs::path path;
        bool is_directory;
    };
    std::map<std::uint32_t, PendingMove> moves;
    Clock::time_point moves_due{};
    bool started = false;
    bool ended_here = false;
    std::vector<FolderEvent> early;  // events before start, delivered when it starts

    void emit(const FolderEvent& event) {
        if (!started) {
            early.push_back(event);
            return;
        }
        try {
            callback(event);
        } catch (...) {
            // A failing callback never ends the watcher.
        }
    }

    void flush_moves() {
        for (auto& [cookie, move] : moves)
            emit({FolderEventKind::Deleted, move.is_directory, move.path, {}});
        moves.clear();
    }

    // True when the event opened a window for unpaired moves.
    bool handle(const inotify_event& ev) {
        if (ev.len == 0) return false;  // an event about the folder itself
        fs::path path = folder / fs::path(ev.name);
        const bool dir = (ev.mask & IN_ISDIR) != 0;
        if (ev.mask & IN_MOVED_FROM) {
            const bool opened = moves.empty();
            if (opened) moves_due = Clock::now() + kMovePairing;
            moves[ev.cookie] = {std::move(path), dir};
            return opened;
        }
        if (ev.mask & IN_MOVED_TO) {
            auto from = moves.find(ev.cookie);
            if (from == moves.end()) {
                emit({FolderEventKind::Created, dir, std::move(path), {}});
            } else {
                emit({FolderEventKind::Moved, dir, from->second.path, std::move(path)});
                moves.erase(from);
            }
        } else if (ev.mask & IN_CREATE) {
            emit({FolderEventKind::Created, dir, std::move(path), {}});
        } else if (ev.mask & (IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB)) {
            emit({FolderEventKind::Modified, dir, std::move(path), {}});
        } else if (ev.mask & IN_DELETE) {
            emit({FolderEventKind::Deleted, dir, std::move(path), {}});
        }
        return false;
    }

    void set_ended() {
        std::lock_guard lock(mutex);
        running = false;
        ended = true;
        ended_cv.notify_all();
    }
};

namespace {

using Watcher = std::shared_ptr<FolderWatcher::Impl>;

class Hub {
  public:
    // The process's hub, made on first use. Throws std::system_error when the system refuses.
    static Hub& get() {
        static Hub* hub = new Hub;  // never destroyed: its thread may outlive static objects
        return *hub;
    }

    // Adds the folder's watch for `watcher`, whose events are kept until it starts.
    void add(const Watcher& watcher) {
        std::lock_guard lock(mutex_);
        const int wd = ::inotify_add_watch(inotify_fd_, watcher->folder.c_str(), kMask);
        if (wd < 0) throw os_error("inotify_add_watch");
        watcher->wd = wd;
        watchers_.emplace(wd, watcher);
    }
    void start(const Watcher& watcher) { command(watcher, Command::Start); }
    void stop(const Watcher& watcher) { command(watcher, Command::Stop); }
    bool on_thread() const { return std::this_thread::get_id() == thread_.get_id(); }

  private:
    enum class Command { Start, Stop };

    Hub() {
        inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_fd_ < 0) throw os_error("inotify_init1");
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_fd_ < 0) {
            auto error = os_error("eventfd");
            ::close(inotify_fd_);
            throw error;
        }
        thread_ = std::thread([this] { run(); });
    }

    void command(const Watcher& watcher, Command what) {
        {
            std::lock_guard lock(mutex_);
            commands_.emplace_back(watcher, what);
        }
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wake_fd_, &one, sizeof one);
    }

    // Ends a watcher: no callback of it runs afterwards. Its watch goes when no other
    // watcher of the folder is left.
    void end(const Watcher& watcher, bool remove_watch) {
        {
            std::lock_guard lock(mutex_);
            bool found = false;
            bool shared = false;
            for (auto [at, last] = watchers_.equal_range(watcher->wd); at != last;) {
                if (at->second == watcher) {
                    at = watchers_.erase(at);
                    found = true;
                } else {
                    shared = true;
                    ++at;
                }
            }
            if (!found) return;
            if (remove_watch && !shared) ::inotify_rm_watch(inotify_fd_, watcher->wd);
        }
        watcher->ended_here = true;
        watcher->moves.clear();
        watcher->set_ended();
    }

    std::vector<Watcher> watchers_of(int wd) {
        std::lock_guard lock(mutex_);
        std::vector<Watcher> out;
        for (auto [at, last] = watchers_.equal_range(wd); at != last; ++at)
            out.push_back(at->second);
        return out;
    }

    std::vector<Watcher> all_watchers() {
        std::lock_guard lock(mutex_);
        std::vector<Watcher> out;
        for (const auto& [wd, watcher] : watchers_) out.push_back(watcher);
        return out;
    }

    void run_commands() {
        std::uint64_t count;
        [[maybe_unused]] auto got = ::read(wake_fd_, &count, sizeof count);
        std::vector<std::pair<Watcher, Command>> commands;
        {
            std::lock_guard lock(mutex_);
            commands.swap(commands_);
        }
        for (const auto& [watcher, what] : commands) {
            if (what == Command::Stop) {
                end(watcher, true);
            } else if (!watcher->started && !watcher->ended_here) {
                watcher->started = true;
                std::vector<FolderEvent> early;
                early.swap(watcher->early);
                for (const FolderEvent& event : early) watcher->emit(event);
            }
        }
    }

    void dispatch(const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            for (const Watcher& w : all_watchers())
                w->emit({FolderEventKind::Overflow, true, w->folder, {}});
            return;
        }
        for (const Watcher& w : watchers_of(ev.wd)) {
            if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                end(w, false);  // the folder went away, and its watch with it
            } else if (w->handle(ev)) {
                moving_.push_back(w);
            }
        }
    }

    void run() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // The earliest unpaired move decides how long to wait.
            int timeout = -1;
            const auto now = Clock::now();
            for (const Watcher& w : moving_) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(w->moves_due - now);
                const int ms = static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
                timeout = timeout < 0 ? ms : std::min(timeout, ms);
            }
            pollfd fds[2] = {{inotify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR) return;
            // Moves still unpaired when their time is up left the folder.
            std::erase_if(moving_, [](const Watcher& w) {
                if (!w->moves.empty() && Clock::now() < w->moves_due) return false;
                w->flush_moves();
                return true;
            });
            if (ready <= 0) continue;
            if (fds[1].revents & POLLIN) run_commands();
            if (fds[0].revents & POLLIN) {
                const ssize_t got = ::read(inotify_fd_, buffer, sizeof buffer);
                for (ssize_t at = 0; at < got;) {
                    const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                    dispatch(*ev);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                }
            }
        }
    }

    int inotify_fd_ = -1;
    int wake_fd_ = -1;
    std::thread thread_;
    std::mutex mutex_;
    std::multimap<int, Watcher> watchers_;  // by watch descriptor
    std::vector<std::pair<Watcher, Command>> commands_;
    std::vector<Watcher> moving_;  // the hub's thread only: watchers with unpaired moves
};

}  // namespace

FolderWatcher::FolderWatcher() : impl_(std::make_shared<Impl>()) {}

FolderWatcher::~FolderWatcher() {
    if (impl_->wd < 0) return;
    Hub& hub = Hub::get();
    hub.stop(impl_);  // also drops a watcher that never started
    if (!is_alive() || hub.on_thread()) return;
    join(std::chrono::milliseconds(2000));  // a watcher stuck in its callback finishes later
}

void FolderWatcher::schedule(const fs::path& folder, Callback callback) {
    if (impl_->wd >= 0) throw std::logic_error("folder watcher already scheduled");
    impl_->folder = folder;
    impl_->callback = std::move(callback);
    Hub::get().add(impl_);
}

void FolderWatcher::start() {
    if (impl_->wd < 0) throw std::logic_error("folder watcher started without a folder");
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->started_once) throw std::logic_error("folder watcher already started");
        impl_->started_once = true;
        if (impl_->ended) return;  // the folder went away already
        impl_->running = true;
    }
    Hub::get().start(impl_);
}

void FolderWatcher::stop() noexcept {
    if (!is_alive()) return;
    try {
        Hub::get().stop(impl_);
    } catch (...) {
        // The hub exists once a watcher has started; nothing else can fail here.
    }
}

bool FolderWatcher::join(std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->ended_cv.wait_for(lock, timeout, [&] { return !impl_->running; });
}

bool FolderWatcher::is_alive() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running;
}

}  // namespace varnel::platform
