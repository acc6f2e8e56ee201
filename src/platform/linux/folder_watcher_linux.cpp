// Folder watching with inotify: one inotify instance and one eventfd (the stop signal) per
// watcher, read by the watcher's own thread.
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

namespace {

constexpr std::uint32_t kMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM |
                                IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                                IN_ONLYDIR | IN_EXCL_UNLINK;

// A move out of the folder shows only its IN_MOVED_FROM half; it is reported as a deletion
// once no matching IN_MOVED_TO has arrived within this time.
constexpr int kMovePairingMs = 20;

std::system_error os_error(const char* what) {
    return std::system_error(errno, std::generic_category(), what);
}

}  // namespace

struct FolderWatcher::Impl {
    fs::path folder;
    Callback callback;
    int inotify_fd = -1;
    int stop_fd = -1;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable ended_cv;
    bool running = false;  // the thread is between its start and its end

    ~Impl() {
        if (inotify_fd >= 0) ::close(inotify_fd);
        if (stop_fd >= 0) ::close(stop_fd);
    }

    void emit(const FolderEvent& event) {
        try {
            callback(event);
        } catch (...) {
            // A failing callback never ends the watcher.
        }
    }

    struct PendingMove {
        fs::path path;
        bool is_directory;
    };

    // Returns false when the folder itself went away and the thread should end.
    bool handle(const inotify_event& ev, std::map<std::uint32_t, PendingMove>& moves) {
        if (ev.mask & IN_Q_OVERFLOW) {
            emit({FolderEventKind::Overflow, true, folder, {}});
            return true;
        }
        if (ev.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) return false;
        if (ev.len == 0) return true;  // an event about the folder itself
        fs::path path = folder / fs::path(ev.name);
        bool dir = (ev.mask & IN_ISDIR) != 0;
        if (ev.mask & IN_MOVED_FROM) {
            moves[ev.cookie] = {std::move(path), dir};
        } else if (ev.mask & IN_MOVED_TO) {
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
        return true;
    }

    void run() {
        std::map<std::uint32_t, PendingMove> moves;
        alignas(inotify_event) char buffer[64 * 1024];
        bool keep_going = true;
        while (keep_going) {
            pollfd fds[2] = {{inotify_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            int ready = ::poll(fds, 2, moves.empty() ? -1 : kMovePairingMs);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[1].revents) break;
            if (ready == 0) {  // unpaired moves left the folder
                for (auto& [cookie, move] : moves)
                    emit({FolderEventKind::Deleted, move.is_directory, move.path, {}});
                moves.clear();
                continue;
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
            ssize_t got = ::read(inotify_fd, buffer, sizeof buffer);
            if (got < 0) {
                if (errno == EINTR || errno == EAGAIN) continue;
                break;
            }
            for (ssize_t at = 0; at < got && keep_going;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                keep_going = handle(*ev, moves);
                at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
            }
        }
        std::lock_guard lock(mutex);
        running = false;
        ended_cv.notify_all();
    }
};

FolderWatcher::FolderWatcher() : impl_(std::make_shared<Impl>()) {}

FolderWatcher::~FolderWatcher() {
    stop();
    if (!impl_->thread.joinable()) return;
    if (join(std::chrono::milliseconds(2000))) return;
    impl_->thread.detach();  // the thread keeps its own reference to the state
}

void FolderWatcher::schedule(const fs::path& folder, Callback callback) {
    if (impl_->inotify_fd >= 0) throw std::logic_error("folder watcher already scheduled");
    int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) throw os_error("inotify_init1");
    if (::inotify_add_watch(fd, folder.c_str(), kMask) < 0) {
        auto error = os_error("inotify_add_watch");
        ::close(fd);
        throw error;
    }
    impl_->folder = folder;
    impl_->callback = std::move(callback);
    impl_->inotify_fd = fd;
}

void FolderWatcher::start() {
    if (impl_->inotify_fd < 0) throw std::logic_error("folder watcher started without a folder");
    if (impl_->thread.joinable()) throw std::logic_error("folder watcher already started");
    impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->stop_fd < 0) throw os_error("eventfd");
    {
        std::lock_guard lock(impl_->mutex);
        impl_->running = true;
    }
    try {
        impl_->thread = std::thread([state = impl_] { state->run(); });
    } catch (...) {
        std::lock_guard lock(impl_->mutex);
        impl_->running = false;
        throw;
    }
}

void FolderWatcher::stop() noexcept {
    if (impl_->stop_fd < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(impl_->stop_fd, &one, sizeof one);
}

bool FolderWatcher::join(std::chrono::milliseconds timeout) {
    if (!impl_->thread.joinable()) return true;
    {
        std::unique_lock lock(impl_->mutex);
        if (!impl_->ended_cv.wait_for(lock, timeout, [&] { return !impl_->running; })) return false;
    }
    impl_->thread.join();
    return true;
}

bool FolderWatcher::is_alive() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running;
}

}  // namespace varnel::platform
