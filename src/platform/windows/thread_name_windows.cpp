#ifndef _WIN32
#error "thread_name_windows.cpp is the Windows backend"
#endif

#include "platform/windows/win32.h"

#include <string>

#include "platform/thread_name.h"

namespace varnel::platform {

void name_this_thread(const std::string& name) {
    // SetThreadDescription exists from Windows 10 1607 on; look it up rather than require it.
    using Setter = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto setter = reinterpret_cast<Setter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (!setter) return;
    const std::wstring wide(name.begin(), name.end());  // thread names are ASCII
    setter(GetCurrentThread(), wide.c_str());
}

}  // namespace varnel::platform
