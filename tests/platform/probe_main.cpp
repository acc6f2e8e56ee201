// A small program the process tests start: it records how it was started and then sleeps.
//   probe <report file> [arguments...]
// The report holds, one per line: the parent id, the working folder, the target of standard
// output ("<none>" without one), VARNEL_PROBE_VALUE (or "<unset>"), VARNEL_PROBE_GONE (or
// "<unset>"), then each argument between brackets. VARNEL_PROBE_SLEEP_MS keeps it running
// afterwards.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <tlhelp32.h>  // after windows.h, which it needs
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
std::string utf8(const std::wstring& w) {
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
    return s;
}

std::string parent_id() {
    DWORD self = GetCurrentProcessId(), parent = 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL ok = Process32FirstW(snap, &entry); ok; ok = Process32NextW(snap, &entry))
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    CloseHandle(snap);
    return std::to_string(parent);
}

std::string stdout_target() {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return "<none>";
    return GetFileType(out) == FILE_TYPE_CHAR ? "NUL" : "<file>";
}

std::vector<std::string> arguments() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) out.push_back(utf8(argv[i]));
    LocalFree(argv);
    return out;
}

std::string variable(const wchar_t* name) {
    wchar_t buf[4096];
    DWORD n = GetEnvironmentVariableW(name, buf, 4096);
    return n ? utf8(std::wstring(buf, n)) : std::string("<unset>");
}
#else
std::string parent_id() { return std::to_string(getppid()); }
std::string stdout_target() {
    std::error_code ec;
    auto target = std::filesystem::read_symlink("/proc/self/fd/1", ec);
    return ec ? std::string("<none>") : target.string();
}
std::string variable(const char* name) {
    const char* v = std::getenv(name);
    return std::string(v ? v : "<unset>");
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // Arguments as UTF-8, whatever the system's code page.
    std::vector<std::string> args = arguments();
    std::string value = variable(L"VARNEL_PROBE_VALUE"), gone = variable(L"VARNEL_PROBE_GONE");
    (void)argv;
#else
    std::vector<std::string> args(argv, argv + argc);
    std::string value = variable("VARNEL_PROBE_VALUE"), gone = variable("VARNEL_PROBE_GONE");
#endif
    if (argc < 2 || args.size() < 2) return 2;
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec).u8string();
    std::string report = parent_id() + "\n" + std::string(cwd.begin(), cwd.end()) + "\n" +
                         stdout_target() + "\n" + value + "\n" + gone + "\n";
    for (std::size_t i = 2; i < args.size(); ++i) report += "[" + args[i] + "]\n";
    const std::u8string file(args[1].begin(), args[1].end());
    const std::filesystem::path target(file), part(file + u8".part");
    {
        std::ofstream tmp(part, std::ios::binary);
        tmp << report;
    }
    std::filesystem::rename(part, target, ec);
    if (const char* ms = std::getenv("VARNEL_PROBE_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    return 0;
}
