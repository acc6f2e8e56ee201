// A small program the process tests start: it records how it was started and then sleeps.
//   probe <report file> [arguments...]
// The report holds, one per line: the parent id, the working folder, the target of standard
// output, VARNEL_PROBE_VALUE (or "<unset>"), VARNEL_PROBE_GONE (or "<unset>"), then each
// argument between brackets. VARNEL_PROBE_SLEEP_MS keeps it running afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "<unset>");
    };
    std::error_code ec;
    std::string report = std::to_string(getppid()) + "\n" +
                         std::filesystem::current_path(ec).string() + "\n" +
                         std::filesystem::read_symlink("/proc/self/fd/1", ec).string() + "\n" +
                         env("VARNEL_PROBE_VALUE") + "\n" + env("VARNEL_PROBE_GONE") + "\n";
    for (int i = 2; i < argc; ++i) report += std::string("[") + argv[i] + "]\n";
    {
        std::ofstream tmp(std::string(argv[1]) + ".part", std::ios::binary);
        tmp << report;
    }
    std::filesystem::rename(std::string(argv[1]) + ".part", argv[1], ec);
    if (const char* ms = std::getenv("VARNEL_PROBE_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    return 0;
}
