#include "platform/process.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"
// after windows.h, which it needs
#include <tlhelp32.h>

#include <algorithm>
#include <climits>

namespace varnel::platform {

namespace fs = std::filesystem;

using win::last_error;
using win::narrow;
using win::widen;

namespace {

bool same_name(std::string_view a, std::string_view b) {
    std::wstring wa = widen(a), wb = widen(b);
    return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(),
                                static_cast<int>(wb.size()), TRUE) == CSTR_EQUAL;
}

// One argument quoted so that CommandLineToArgvW and the C runtime read it back unchanged.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    for (auto it = arg.begin();; ++it) {
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        line += *it;
    }
    line += L'"';
}

// The full image path of a process, "" when it cannot be read.
std::wstring image_path(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!h) return {};
    std::wstring buf(MAX_PATH, L'\0');
    std::wstring result;
    for (;;) {
        DWORD size = static_cast<DWORD>(buf.size());
        if (QueryFullProcessImageNameW(h, 0, buf.data(), &size)) {
            result.assign(buf.data(), size);
            break;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buf.size() >= 32768) break;
        buf.resize(buf.size() * 2);
    }
    CloseHandle(h);
    return result;
}

void end_process(ProcessId pid, std::error_code& ec) {
    ec.clear();
    HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (!h) {
        ec = last_error();
        return;
    }
    if (!TerminateProcess(h, 1)) ec = last_error();
    CloseHandle(h);
}

}  // namespace

ProcessId current_process_id() { return GetCurrentProcessId(); }

std::string executable_file_name(std::string_view program) { return std::string(program) + ".exe"; }

std::string_view executable_suffix() { return ".exe"; }

std::vector<ProcessEntry> list_processes() {
    std::vector<ProcessEntry> out;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return out;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        if (entry.th32ProcessID == 0 || entry.th32ProcessID == 4) continue;  // idle, system
        std::wstring image = image_path(entry.th32ProcessID);
        if (image.empty()) continue;
        out.push_back({entry.th32ProcessID, fs::path(image)});
    }
    CloseHandle(snapshot);
    return out;
}

Environment Environment::current() {
    Environment env;
    wchar_t* block = GetEnvironmentStringsW();
    if (!block) return env;
    for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        std::wstring_view entry(p);
        auto eq = entry.find(L'=', 1);  // "=C:=C:\dir" entries hold a drive's folder
        if (eq == std::wstring_view::npos || entry.front() == L'=') continue;
        env.vars_.emplace_back(narrow(entry.substr(0, eq)), narrow(entry.substr(eq + 1)));
    }
    FreeEnvironmentStringsW(block);
    return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    for (const auto& [n, v] : vars_) {
        if (same_name(n, name)) return v;
    }
    return std::nullopt;
}

void Environment::set(std::string_view name, std::string_view value) {
    for (auto& [n, v] : vars_) {
        if (same_name(n, name)) {
            v = value;
            return;
        }
    }
    vars_.emplace_back(name, value);
}

void Environment::erase(std::string_view name) {
    std::erase_if(vars_, [&](const auto& var) { return same_name(var.first, name); });
}

ProcessId start_detached(const LaunchRequest& request, std::error_code& ec) {
    ec.clear();
    std::wstring exe = fs::path(request.executable).make_preferred().native();
    std::wstring line;
    append_quoted(line, exe);
    for (const auto& arg : request.arguments) {
        line += L' ';
        append_quoted(line, widen(arg));
    }

    // The block is sorted by name without regard to case, as Windows expects.
    std::vector<std::pair<std::wstring, std::wstring>> vars;
    for (const auto& [name, value] : request.environment.variables())
        vars.emplace_back(widen(name), widen(value));
    std::sort(vars.begin(), vars.end(), [](const auto& a, const auto& b) {
        return CompareStringOrdinal(a.first.data(), static_cast<int>(a.first.size()),
                                    b.first.data(), static_cast<int>(b.first.size()),
                                    TRUE) == CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& [name, value] : vars) {
        block += name;
        block += L'=';
        block += value;
        block += L'\0';
    }
    if (block.empty()) block += L'\0';
    block += L'\0';

    std::wstring cwd = fs::path(request.working_folder).make_preferred().native();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    DWORD flags =
        DETACHED_PROCESS | CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT;
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, flags, block.data(),
                        cwd.empty() ? nullptr : cwd.c_str(), &startup, &info)) {
        ec = last_error();
        return 0;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return info.dwProcessId;
}

WaitResult wait_for_exit(ProcessId pid, std::optional<std::chrono::milliseconds> timeout) {
    if (pid == 0) return WaitResult::Exited;
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) {
        DWORD error = GetLastError();
        return error == ERROR_ACCESS_DENIED ? WaitResult::AccessDenied : WaitResult::Exited;
    }
    DWORD ms = INFINITE;
    if (timeout) ms = static_cast<DWORD>(std::clamp<long long>(timeout->count(), 0, INFINITE - 1));
    DWORD result = WaitForSingleObject(h, ms);
    CloseHandle(h);
    if (result == WAIT_OBJECT_0) return WaitResult::Exited;
    if (result == WAIT_TIMEOUT) return WaitResult::TimedOut;
    return WaitResult::Failed;
}

void terminate_process(ProcessId pid, std::error_code& ec) { end_process(pid, ec); }

void kill_process(ProcessId pid, std::error_code& ec) { end_process(pid, ec); }

void unset_environment_variable(std::string_view name) {
    std::wstring wide = widen(name);
    SetEnvironmentVariableW(wide.c_str(), nullptr);
    _wputenv_s(wide.c_str(), L"");  // the C runtime keeps a copy of its own
}

}  // namespace varnel::platform
