#pragma once
// The calling thread's errno as an error code, for the Linux backends.

#include <cerrno>
#include <system_error>

namespace varnel::platform {

inline std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace varnel::platform
