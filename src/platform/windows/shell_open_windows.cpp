#include "platform/shell_open_backend.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"
// after windows.h
#include <objbase.h>
#include <shellapi.h>

namespace varnel::platform::detail {

void hand_to_opener(const std::wstring& target, std::error_code& ec) {
    // The shell may hand the work to COM objects of its own.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info))
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
    if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace varnel::platform::detail
