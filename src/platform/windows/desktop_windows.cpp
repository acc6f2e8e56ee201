#include "platform/desktop.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"

namespace varnel::platform {

namespace {

struct Search {
    DWORD pid;
    std::vector<WindowId>* out;
};

BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(hwnd, &owner);
    if (owner == search->pid && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
        search->out->push_back(reinterpret_cast<WindowId>(hwnd));
    }
    return TRUE;
}

}  // namespace

std::vector<WindowId> visible_top_level_windows(std::int64_t pid, std::error_code& ec) {
    ec.clear();
    std::vector<WindowId> out;
    Search search{static_cast<DWORD>(pid), &out};
    if (!EnumWindows(collect, reinterpret_cast<LPARAM>(&search))) {
        ec.assign(static_cast<int>(GetLastError()), std::system_category());
    }
    return out;
}

bool bring_window_to_front(WindowId id) {
    HWND hwnd = reinterpret_cast<HWND>(id);
    if (!IsWindow(hwnd)) return false;
    ShowWindow(hwnd, SW_RESTORE);
    // Windows only lets the foreground change after recent input; a released Alt key counts.
    INPUT keys[2] = {};
    keys[0].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_MENU;
    keys[1].type = INPUT_KEYBOARD;
    keys[1].ki.wVk = VK_MENU;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
    return SetForegroundWindow(hwnd) != FALSE;
}

}  // namespace varnel::platform
