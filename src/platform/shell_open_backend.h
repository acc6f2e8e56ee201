#pragma once
// The one step of shell_open.h that differs per OS: handing a checked target (an absolute path
// or an http(s) address, in the path's native text) to the desktop's opener as one argument.

#include <filesystem>
#include <system_error>

namespace varnel::platform::detail {

void hand_to_opener(const std::filesystem::path::string_type& target, std::error_code& ec);

}  // namespace varnel::platform::detail
