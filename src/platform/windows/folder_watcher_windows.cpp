// Folder watching with ReadDirectoryChangesW: one overlapped read on the folder handle at a
// time, and a manual-reset event that asks the watcher's thread to end.
#ifndef _WIN32
#error "folder_watcher_windows.cpp is the Windows backend"
#endif

#include "platform/folder_watcher.h"

#include "platform/windows/win32.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                          FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE |
                          FILE_NOTIFY_CHANGE_CREATION;
// 64 KiB is the largest buffer a read over the network accepts.
constexpr DWORD kBufferBytes = 64 * 1024;
// How often a quiet watcher checks that its folder still exists.
constexpr DWORD kGoneCheckMs = 250;

std::system_error os_error(const char* what, DWORD code = GetLastError()) {
    return std::system_error(static_cast<int>(code), std::system_category(), what);
}

bool is_folder(const fs::path& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Which file a handle is open on: volume and file index.
struct FileIdentity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// True while `path` is still the folder `identity` names (not removed, not replaced).
bool still_there(const fs::path& path, const std::optional<FileIdentity>& identity) {
    if (!is_folder(path)) return false;
    if (!identity) return true;
    HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    auto now = identity_of(handle);
    CloseHandle(handle);
    return !now || *now == *identity;
}

// The change records do not say whether an entry is a folder, so it is looked up when the
// record is read. An entry already gone by then cannot be told apart; its removal record
// follows, so its creation or change is not reported.
bool vanished(const fs::path& path) {
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

}  // namespace

struct FolderWatcher::Impl {
    fs::path folder;
    Callback callback;
    HANDLE folder_handle = INVALID_HANDLE_VALUE;
    std::optional<FileIdentity> identity;
    HANDLE stop_event = nullptr;
    HANDLE io_event = nullptr;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD));
    bool read_pending = false;
    std::thread thread;

    std::mutex mutex;
    std::condition_variable ended_cv;
    bool running = false;

    ~Impl() {
        if (folder_handle != INVALID_HANDLE_VALUE) {
            if (read_pending) {
                DWORD ignored = 0;
                CancelIoEx(folder_handle, &overlapped);
                GetOverlappedResult(folder_handle, &overlapped, &ignored, TRUE);
            }
            CloseHandle(folder_handle);
        }
        if (stop_event) CloseHandle(stop_event);
        if (io_event) CloseHandle(io_event);
    }

    // Queues the next read; the buffer must not be in use.
    bool issue_read() {
        ResetEvent(io_event);
        overlapped = OVERLAPPED{};
        overlapped.hEvent = io_event;
        read_pending = ReadDirectoryChangesW(folder_handle, buffer.data(), kBufferBytes, FALSE,
                                             kFilter, nullptr, &overlapped, nullptr) != FALSE;
        return read_pending;
    }

    void emit(const FolderEvent& event) {
        try {
            callback(event);
        } catch (...) {
            // A failing callback never ends the watcher.
        }
    }

    void parse(DWORD bytes) {
        const auto* base = reinterpret_cast<const unsigned char*>(buffer.data());
        std::optional<fs::path> old_name;  // the first half of a rename
        for (DWORD offset = 0; offset < bytes;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
            fs::path path =
                folder / std::wstring(info->FileName, info->FileNameLength / sizeof(WCHAR));
            switch (info->Action) {
                case FILE_ACTION_ADDED:
                    if (!vanished(path))
                        emit({FolderEventKind::Created, is_folder(path), std::move(path), {}});
                    break;
                case FILE_ACTION_MODIFIED:
                    if (!vanished(path))
                        emit({FolderEventKind::Modified, is_folder(path), std::move(path), {}});
                    break;
                case FILE_ACTION_REMOVED:
                    emit({FolderEventKind::Deleted, false, std::move(path), {}});
                    break;
                case FILE_ACTION_RENAMED_OLD_NAME:
                    if (old_name) emit({FolderEventKind::Deleted, false, *old_name, {}});
                    old_name = std::move(path);
                    break;
                case FILE_ACTION_RENAMED_NEW_NAME: {
                    bool dir = is_folder(path);
                    if (old_name) {
                        emit({FolderEventKind::Moved, dir, *old_name, std::move(path)});
                        old_name.reset();
                    } else {
                        emit({FolderEventKind::Created, dir, std::move(path), {}});
                    }
                    break;
                }
                default:
                    break;
            }
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
        if (old_name) emit({FolderEventKind::Deleted, false, *old_name, {}});
    }

    void run() {
        for (;;) {
            HANDLE handles[2] = {stop_event, io_event};
            DWORD woke = WaitForMultipleObjects(2, handles, FALSE, kGoneCheckMs);
            // A folder removed while watched does not always complete the read (it stays
            // "delete pending" while our handle is open), so the folder is looked at as well.
            if (woke == WAIT_TIMEOUT) {
                if (still_there(folder, identity)) continue;
                break;
            }
            if (woke != WAIT_OBJECT_0 + 1) break;  // stop requested, or the wait failed
            DWORD bytes = 0;
            BOOL done = GetOverlappedResult(folder_handle, &overlapped, &bytes, FALSE);
            read_pending = false;
            if (!done) {
                if (GetLastError() != ERROR_NOTIFY_ENUM_DIR) break;  // folder gone or closed
                emit({FolderEventKind::Overflow, true, folder, {}});
            } else if (bytes == 0) {
                emit({FolderEventKind::Overflow, true, folder, {}});  // buffer overflowed
            } else {
                parse(bytes);
            }
            if (!still_there(folder, identity) || !issue_read()) break;
        }
        if (read_pending) {
            DWORD ignored = 0;
            CancelIoEx(folder_handle, &overlapped);
            GetOverlappedResult(folder_handle, &overlapped, &ignored, TRUE);
            read_pending = false;
        }
        // An open handle keeps a removed folder "delete pending", and no folder of that name
        // can be created until it is closed.
        CloseHandle(folder_handle);
        folder_handle = INVALID_HANDLE_VALUE;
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
    if (impl_->folder_handle != INVALID_HANDLE_VALUE)
        throw std::logic_error("folder watcher already scheduled");
    HANDLE handle = CreateFileW(
        folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw os_error("CreateFileW");
    if (!is_folder(folder)) {
        CloseHandle(handle);
        throw os_error("not a folder", ERROR_DIRECTORY);
    }
    impl_->folder = folder;
    impl_->callback = std::move(callback);
    impl_->folder_handle = handle;
    impl_->identity = identity_of(handle);
}

void FolderWatcher::start() {
    if (impl_->folder_handle == INVALID_HANDLE_VALUE)
        throw std::logic_error("folder watcher started without a folder");
    if (impl_->thread.joinable()) throw std::logic_error("folder watcher already started");
    impl_->stop_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!impl_->stop_event) throw os_error("CreateEventW");
    impl_->io_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!impl_->io_event) throw os_error("CreateEventW");
    // The first read is queued here, so a folder that cannot be read fails the start.
    if (!impl_->issue_read()) throw os_error("ReadDirectoryChangesW");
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
    if (impl_->stop_event) SetEvent(impl_->stop_event);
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
