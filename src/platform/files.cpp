#include "platform/files.h"

#include <vector>

// The parts of File and of forcing data to disk that are the same on every system; opening,
// writing, closing and the system calls themselves are in the system's backend.

namespace varnel::platform {

void sync_tree(const std::filesystem::path& root, std::error_code& ec) {
    namespace fs = std::filesystem;
    ec.clear();
    auto status = fs::symlink_status(root, ec);
    if (ec) return;
    if (fs::is_regular_file(status)) {
        sync_file(root, ec);
        return;
    }
    if (!fs::is_directory(status)) return;  // a link: its folder's entry is what counts
    std::vector<fs::path> files, folders{root};
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        auto type = it->symlink_status(ec).type();
        if (ec) return;
        if (type == fs::file_type::regular)
            files.push_back(it->path());
        else if (type == fs::file_type::directory)
            folders.push_back(it->path());
    }
    if (ec) return;
    // All writes are started first, so the waits of the second pass overlap.
    for (const auto& file : files) {
        start_file_writeback(file, ec);
        if (ec) return;
    }
    for (const auto& file : files) {
        sync_file(file, ec);
        if (ec) return;
    }
    // Deepest first: a folder's entries after what they name.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        sync_folder(*it, ec);
        if (ec) return;
    }
}

File::File(File&& other) noexcept : native_(other.native_) { other.native_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        close(ignored);
        native_ = other.native_;
        other.native_ = -1;
    }
    return *this;
}

File::~File() {
    std::error_code ignored;
    close(ignored);
}

}  // namespace varnel::platform
