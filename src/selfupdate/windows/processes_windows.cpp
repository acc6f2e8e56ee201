#ifndef _WIN32
#error "Windows backend compiled on another system"
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>

#include "selfupdate/processes.h"

namespace varnel::selfupdate::proc {

namespace fs = std::filesystem;

namespace {

std::wstring widen(const std::string& utf8) {
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                   nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// Windows compares file names without regard to case and slash direction.
std::wstring key_of(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    std::wstring text = (ec ? path : real).wstring();
    std::replace(text.begin(), text.end(), L'/', L'\\');
    CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

}  // namespace

std::int64_t current_pid() { return static_cast<std::int64_t>(GetCurrentProcessId()); }

std::vector<std::int64_t> find_matching_processes(const std::vector<fs::path>& executables,
                                                  const std::vector<std::int64_t>& excluded) {
    std::set<std::wstring> keys;
    for (const auto& exe : executables) keys.insert(key_of(exe));
    std::vector<std::int64_t> found;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        std::int64_t pid = entry.th32ProcessID;
        if (std::find(excluded.begin(), excluded.end(), pid) != excluded.end()) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!process) continue;
        wchar_t buffer[32768];
        DWORD size = static_cast<DWORD>(std::size(buffer));
        bool read = QueryFullProcessImageNameW(process, 0, buffer, &size) != 0;
        CloseHandle(process);
        if (read && keys.contains(key_of(fs::path(std::wstring(buffer, size))))) {
            found.push_back(pid);
        }
    }
    CloseHandle(snapshot);
    return found;
}

WaitResult wait_for_exit(std::int64_t pid, std::chrono::milliseconds timeout) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return WaitResult::NotOpened;
    DWORD result = WaitForSingleObject(process, static_cast<DWORD>(timeout.count()));
    DWORD error = GetLastError();
    CloseHandle(process);
    switch (result) {
        case WAIT_OBJECT_0: return WaitResult::Ended;
        case WAIT_TIMEOUT: return WaitResult::TimedOut;
        case WAIT_FAILED:
            throw std::system_error(static_cast<int>(error), std::system_category(), "wait");
        default:
            throw std::system_error(static_cast<int>(result), std::system_category(),
                                    "等待主程序退出失败（错误码: " + std::to_string(result) + "）");
    }
}

namespace {
SignalResult end_process(std::int64_t pid) {
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    if (!process) {
        return GetLastError() == ERROR_INVALID_PARAMETER ? SignalResult::NoSuchProcess
                                                         : SignalResult::AccessDenied;
    }
    BOOL ok = TerminateProcess(process, 1);
    DWORD error = GetLastError();
    CloseHandle(process);
    if (ok) return SignalResult::Sent;
    return error == ERROR_ACCESS_DENIED ? SignalResult::AccessDenied : SignalResult::NoSuchProcess;
}
}  // namespace

SignalResult terminate_process(std::int64_t pid) { return end_process(pid); }
SignalResult kill_process(std::int64_t pid) { return end_process(pid); }

std::int64_t start_detached(const fs::path& executable, const std::vector<std::string>& arguments,
                            const StartOptions& options) {
    // Quote each argument the way the C runtime splits a command line.
    auto quote = [](const std::wstring& arg) {
        std::wstring out = L"\"";
        std::size_t backslashes = 0;
        for (wchar_t c : arg) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            backslashes = 0;
            out += c;
        }
        out.append(backslashes * 2, L'\\');
        return out + L"\"";
    };
    std::wstring command = quote(executable.wstring());
    for (const auto& arg : arguments) command += L" " + quote(widen(arg));
    std::wstring environment;
    for (const auto& entry : options.environment) environment += widen(entry) + L'\0';
    environment += L'\0';

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW;
    if (options.new_console_free_group) flags |= DETACHED_PROCESS;
    std::wstring folder = options.working_folder.wstring();
    if (!CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, FALSE, flags,
                        environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup,
                        &info)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                executable.string());
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

}  // namespace varnel::selfupdate::proc
