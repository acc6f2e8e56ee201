#include "cloud/file_io.h"

namespace varnel::cloud {
namespace fs = std::filesystem;

platform::File create_new_file(const fs::path& path) {
    std::error_code ec;
    platform::File file = platform::File::open(path, platform::File::Mode::CreateNew, ec);
    if (ec) throw fs::filesystem_error("cannot create file", path, ec);
    return file;
}

void write_or_throw(platform::File& file, std::string_view data, const fs::path& path) {
    std::error_code ec;
    file.write_all(data, ec);
    if (ec) throw fs::filesystem_error("cannot write file", path, ec);
}

void sync_and_close(platform::File& file, const fs::path& path) {
    std::error_code ec;
    file.sync(ec);
    std::error_code close_ec;
    file.close(close_ec);
    if (!ec) ec = close_ec;
    if (ec) throw fs::filesystem_error("cannot write file", path, ec);
}

void remove_tree_quietly(const fs::path& path) {
    std::error_code ec;
    if (platform::exists_no_follow(path)) platform::remove_tree(path, ec);
}

}  // namespace varnel::cloud
