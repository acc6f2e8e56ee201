#include "platform/shell_open.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"
// after windows.h
#include <objbase.h>
#include <shellapi.h>

#include "platform/shell_open_common.h"

namespace varnel::platform {

namespace fs = std::filesystem;

namespace {

void shell_open(const std::wstring& target, std::error_code& ec) {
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

}  // namespace

void open_path(const fs::path& target, std::error_code& ec) {
    ec.clear();
    if (!fs::exists(target, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    fs::path absolute = fs::absolute(target, ec);
    if (ec) return;
    shell_open(absolute.wstring(), ec);
}

void open_url(std::string_view url, std::error_code& ec) {
    ec.clear();
    if (!detail::openable_url(url)) {
        ec = std::make_error_code(std::errc::invalid_argument);
        return;
    }
    shell_open(win::widen(url), ec);
}

}  // namespace varnel::platform
