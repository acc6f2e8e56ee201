#pragma once
// Small file helpers of the cloud feature. Any thread.

#include <filesystem>
#include <string_view>

#include "platform/files.h"

namespace varnel::cloud {

// A new file (it must not exist yet); throws std::filesystem::filesystem_error.
platform::File create_new_file(const std::filesystem::path& path);
void write_or_throw(platform::File& file, std::string_view data, const std::filesystem::path& path);
// Forces the data to disk and closes.
void sync_and_close(platform::File& file, const std::filesystem::path& path);
// Removes a folder tree, ignoring every error.
void remove_tree_quietly(const std::filesystem::path& path);

}  // namespace varnel::cloud
