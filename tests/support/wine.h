#pragma once
// Whether the Windows tests run under Wine, for the few behaviours where Wine differs from
// Windows itself. Any thread.

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace varnel::test {

inline bool running_under_wine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// Wine keeps a removed folder in place (its name taken, still readable) until the last handle
// on it closes, so a folder watcher there cannot see its folder go away.
inline bool removed_folders_vanish_while_open() { return !running_under_wine(); }

}  // namespace varnel::test
