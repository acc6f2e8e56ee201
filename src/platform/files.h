#pragma once
// File services the portable code needs beyond std::filesystem: links and junctions seen
// without following them, removal that never enters a link, rename with replacement, data
// forced to disk, deletion at the next reboot, and a file handle whose writes are single
// system calls. Any thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace varnel::platform {

enum class LinkKind { None, Symlink, Junction };

// The kinds of file errors callers tell apart, whatever code the system used.
enum class FileError { None, NotFound, AccessDenied, AlreadyExists, Other };
FileError classify(const std::error_code& ec);

// What `path` itself is, never following it. A missing path is LinkKind::None without error.
LinkKind link_kind(const std::filesystem::path& path, std::error_code& ec);
// True when anything, a dangling link included, exists at `path`.
bool exists_no_follow(const std::filesystem::path& path);

// The absolute path with every link and junction resolved; the part that does not exist is
// appended as given, normalised.
std::filesystem::path real_path(const std::filesystem::path& path);

// Removes the link or junction itself; its target is untouched.
void remove_link(const std::filesystem::path& path, std::error_code& ec);
// Removes a folder and its content. Links and junctions inside are removed as entries,
// never entered. Stops at the first failure.
void remove_tree(const std::filesystem::path& path, std::error_code& ec);
// Removes one file (not a folder).
void remove_file(const std::filesystem::path& path, std::error_code& ec);

// Renames `from` to `to` in one step, replacing an existing `to` (same volume).
void replace_file(const std::filesystem::path& from, const std::filesystem::path& to,
                  std::error_code& ec);
// Makes a folder's entries (renames, new files) durable; a no-op where the system has no
// such call.
void sync_folder(const std::filesystem::path& folder, std::error_code& ec);
// Forces the data of an existing file to the disk.
void sync_file(const std::filesystem::path& path, std::error_code& ec);
// Starts writing a file's data to the disk without waiting for it; sync_file then waits for
// less. Nothing where the system has no such call.
void start_file_writeback(const std::filesystem::path& path, std::error_code& ec);
// Forces a whole tree to the disk before it is renamed into use: every file, then every
// folder's entries, `root` last. Links are not followed. Stops at the first failure.
void sync_tree(const std::filesystem::path& root, std::error_code& ec);
// Schedules `path` for deletion when the machine next starts. Returns false and does nothing
// where the system has no such service (Linux), so the caller can log that; `ec` holds a
// failure of the request itself.
bool delete_at_reboot(const std::filesystem::path& path, std::error_code& ec);

// A file's last modification time at the system's full resolution (MinGW's std::filesystem
// rounds it to whole seconds, which hides a rewrite within the same second).
std::filesystem::file_time_type modified_time(const std::filesystem::path& path,
                                              std::error_code& ec);
std::filesystem::file_time_type modified_time(const std::filesystem::path& path);  // throws
void set_modified_time(const std::filesystem::path& path, std::filesystem::file_time_type time,
                       std::error_code& ec);

// The whole content of a file, opened so that other programs may still rename, replace or
// delete it while it is read (on Windows a plain open refuses them, and is itself refused
// while another program is replacing the file).
std::string read_whole_file(const std::filesystem::path& path, std::error_code& ec);

// An open file. Writes go straight to the system, each write_all in as few calls as it
// allows (one for ordinary sizes), so an appended record is never interleaved.
class File {
  public:
    enum class Mode {
        CreateNew,  // fails when the file exists
        // Like CreateNew, and readable and writable by its owner only from the first moment;
        // anything in its place, a dangling link included, makes it fail (never followed).
        CreateNewOwnerOnly,
        Truncate,  // creates or empties
        Append,    // creates or appends at the end
    };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    static File open(const std::filesystem::path& path, Mode mode, std::error_code& ec);

    bool is_open() const { return native_ != -1; }
    void write_all(std::string_view data, std::error_code& ec);
    // Forces the written data to the disk.
    void sync(std::error_code& ec);
    std::uint64_t size(std::error_code& ec) const;
    void close(std::error_code& ec);

  private:
    explicit File(std::intptr_t native) : native_(native) {}
    std::intptr_t native_ = -1;  // file descriptor or HANDLE
};

// Writes to the standard error stream in one call where possible; silent without one.
void write_stderr(std::string_view data);

}  // namespace varnel::platform
