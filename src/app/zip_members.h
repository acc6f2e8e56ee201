#pragma once
// Reading ZIP archives member by member, the one way the program does: the member's facts as
// the archive declares them, its name cut into path parts that can only lead below a folder,
// and its data streamed in chunks with a cap, so that no member can produce more than its
// reader allows. Each reader keeps its own rules and user texts; failures of the archive itself
// come as zip::Error with the library's text. One archive per thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::zip {

class Error : public std::runtime_error {
  public:
    enum class Stage { open, entry, member, read };
    Error(Stage stage, const std::string& text) : std::runtime_error(text), stage(stage) {}
    const Stage stage;
};

struct Member {
    std::uint64_t index = 0;
    std::string name;     // as stored (UTF-8, or guessed from the legacy code page)
    bool folder = false;  // the name ends with '/' or '\'
    bool sizes_known = false;
    std::uint64_t size = 0;             // declared uncompressed size
    std::uint64_t compressed_size = 0;  // declared compressed size
    bool encrypted = false;
    // The high half of the external attributes: a Unix mode, when `made_on_unix` says so.
    std::uint32_t mode = 0;
    bool made_on_unix = false;

    // Stored as a link; told by the mode alone, whoever made the member.
    bool symlink() const { return (mode & 0170000) == 0120000; }
    bool executable() const { return made_on_unix && (mode & 0100); }
};

// The parts of a member name, split at '/' and '\' with empty and "." parts dropped; nothing
// when the name could lead outside the folder it is extracted into: an absolute name ("/x",
// "\x", "C:x"), a ".." part, or a part holding ':' (a drive or a Windows stream) or NUL.
std::optional<std::vector<std::string>> safe_parts(std::string_view name);
// `root` joined with parts from safe_parts (UTF-8), checked once more to lie below `root`.
std::filesystem::path below(const std::filesystem::path& root,
                            const std::vector<std::string>& parts);

struct Streamed {
    std::uint64_t bytes = 0;  // handed to the sink
    bool over_cap = false;    // the member held more than the cap; the rest was not read
};

class Archive {
  public:
    // Opens `path` for reading; throws Error(open).
    explicit Archive(const std::filesystem::path& path);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    std::uint64_t count() const;
    // The archive comment's raw bytes; empty when there is none.
    std::string comment() const;
    // Throws Error(entry) for an entry the archive cannot describe.
    Member member(std::uint64_t index) const;
    std::vector<Member> members() const;

    // Streams the member's data to `sink` in chunks of at most 1 MiB, never more than `cap`
    // bytes in all: a member with more stops with over_cap before the chunk that passes the cap.
    // Throws Error(member) when it cannot be opened, Error(read) when its data are damaged.
    Streamed stream(const Member& member, std::uint64_t cap,
                    const std::function<void(std::string_view)>& sink) const;
    // Streams the member into a new file at `target` (replacing one that exists); the file's
    // own write errors throw std::filesystem::filesystem_error.
    Streamed extract(const Member& member, std::uint64_t cap,
                     const std::filesystem::path& target) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace varnel::zip
