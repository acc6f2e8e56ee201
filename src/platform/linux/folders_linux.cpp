#include "platform/folders.h"

namespace varnel::platform {

std::filesystem::path program_folder(std::error_code& ec) {
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

std::filesystem::path program_folder() {
    std::error_code ec;
    auto folder = program_folder(ec);
    if (ec) throw std::filesystem::filesystem_error("program folder", ec);
    return folder;
}

}  // namespace varnel::platform
