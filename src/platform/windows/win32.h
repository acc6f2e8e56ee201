#pragma once
// windows.h the one way the Windows backends include it, and the UTF-8 <-> UTF-16 conversions
// for the system's W functions. Only files built for Windows include this. Any thread.

#ifndef _WIN32
#error "win32.h is for the Windows backends"
#endif

#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN  // what a backend needs beyond the core API it includes itself
#endif
#include <windows.h>

#include <string>
#include <string_view>
#include <system_error>

namespace varnel::platform::win {

// UTF-8 to UTF-16; invalid bytes become U+FFFD.
std::wstring widen(std::string_view utf8);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view wide);

// The calling thread's GetLastError() as an error code.
inline std::error_code last_error() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace varnel::platform::win
