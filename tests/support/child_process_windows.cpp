#include "support/child_process.h"

#ifndef _WIN32
#error "Windows implementation"
#endif

#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace varnel::test {

namespace {

std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

// Quoting that CommandLineToArgvW and the C runtime undo.
void append_quoted(std::wstring& line, const std::wstring& arg) {
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"')
            line.append(backslashes * 2 + 1, L'\\');
        else
            line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

struct Handles {
    HANDLE process = nullptr;
};
std::map<long, Handles>& handles() {
    static std::map<long, Handles> map;
    return map;
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env_changes,
                           const std::filesystem::path& output_file) {
    std::map<std::wstring, std::wstring> env;
    if (wchar_t* block = GetEnvironmentStringsW()) {
        for (wchar_t* p = block; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            auto eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(block);
    }
    for (auto& [k, v] : env_changes) {
        if (v.empty())
            env.erase(widen(k));
        else
            env[widen(k)] = widen(v);
    }
    std::wstring block;
    for (auto& [k, v] : env) block += k + L"=" + v + L'\0';
    block += L'\0';

    std::wstring line;
    append_quoted(line, program.wstring());
    for (auto& a : args) {
        line += L' ';
        append_quoted(line, widen(a));
    }

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    std::wstring out = output_file.empty() ? L"NUL" : output_file.wstring();
    HANDLE sink = CreateFileW(out.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inherit, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = sink;
    si.hStdError = sink;
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi{};
    BOOL ok = CreateProcessW(program.wstring().c_str(), line.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, block.data(), nullptr,
                             &si, &pi);
    if (sink != INVALID_HANDLE_VALUE) CloseHandle(sink);
    if (!ok) throw std::runtime_error("cannot start " + program.string());
    CloseHandle(pi.hThread);
    pid_ = static_cast<long>(pi.dwProcessId);
    handles()[pid_].process = pi.hProcess;
}

ChildProcess::~ChildProcess() {
    if (!exit_code_ && pid_ > 0) kill();
    auto it = handles().find(pid_);
    if (it != handles().end()) {
        CloseHandle(it->second.process);
        handles().erase(it);
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (exit_code_) return exit_code_;
    HANDLE h = handles()[pid_].process;
    if (WaitForSingleObject(h, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(h, &code);
        exit_code_ = static_cast<int>(code);
    }
    return exit_code_;
}

bool ChildProcess::running() { return !wait(std::chrono::milliseconds(0)).has_value(); }

void ChildProcess::kill() {
    if (exit_code_ || pid_ <= 0) return;
    TerminateProcess(handles()[pid_].process, 1);
    wait(std::chrono::seconds(5));
}

void ChildProcess::terminate(std::chrono::milliseconds) { kill(); }

std::string run_command(const std::string& command, int* exit_code) {
    std::string out;
    FILE* p = _popen(command.c_str(), "r");
    if (!p) throw std::runtime_error("cannot run " + command);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int status = _pclose(p);
    if (exit_code) *exit_code = status;
    return out;
}

}  // namespace varnel::test
