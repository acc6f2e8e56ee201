#pragma once
// Well-known folders. Any thread.

#include <filesystem>
#include <system_error>

namespace varnel::platform {

// The folder of the running executable, links resolved.
std::filesystem::path program_folder(std::error_code& ec);
std::filesystem::path program_folder();  // throws std::filesystem::filesystem_error

}  // namespace varnel::platform
