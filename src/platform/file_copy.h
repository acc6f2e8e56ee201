#pragma once
// Copying one file with its modification and access times. Any thread.

#include <filesystem>

namespace varnel::platform {

// Copies `from` over `to` (a plain copy onto an existing file, not a replacement), then gives
// `to` the modification and access times of `from`. Throws std::filesystem::filesystem_error.
void copy_file_keep_times(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace varnel::platform
