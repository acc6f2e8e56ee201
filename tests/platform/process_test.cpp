#include "platform/process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <thread>

#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::platform;
using namespace std::chrono_literals;
using varnel::test::read_file;
using varnel::test::TempDir;

// Waits for a started program's report file.
std::string wait_for_report(const fs::path& file) {
    for (int i = 0; i < 1000 && !fs::exists(file); ++i) std::this_thread::sleep_for(10ms);
    return fs::exists(file) ? read_file(file) : std::string("<no report>");
}

TEST(Process, ExecutableNamesCarryTheSystemsSuffix) {
#ifdef _WIN32
    EXPECT_EQ(executable_file_name("updater"), "updater.exe");
    EXPECT_EQ(executable_suffix(), ".exe");
#else
    EXPECT_EQ(executable_file_name("updater"), "updater");
    EXPECT_EQ(executable_suffix(), "");
#endif
}

TEST(Process, StartDetachedPassesArgumentsEnvironmentAndFolderWithoutAShell) {
    TempDir dir;
    LaunchRequest request;
    request.executable = VARNEL_PROBE;
    const fs::path report = dir / "report";
    request.arguments = {report.string(), "two words", "quote\"and\\slash", "",
                         "$HOME;`id`",    "账号"};
    request.environment.set("VARNEL_PROBE_VALUE", "值 with spaces");
    request.environment.set("VARNEL_PROBE_GONE", "x");
    request.environment.erase("VARNEL_PROBE_GONE");
    request.working_folder = dir.path();
    std::error_code ec;
    ProcessId pid = start_detached(request, ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_GT(pid, 0u);
    std::string text = wait_for_report(report);
    EXPECT_EQ(wait_for_exit(pid, 10s), WaitResult::Exited);

    std::istringstream lines(text);
    std::string parent, cwd, out;
    std::getline(lines, parent);
    std::getline(lines, cwd);
    std::getline(lines, out);
#ifndef _WIN32
    // Not our child: the program was handed to another parent. (Windows keeps the creator's
    // id as the parent of a detached process; nothing there needs reaping.)
    EXPECT_NE(parent, std::to_string(current_process_id()));
#endif
    EXPECT_EQ(cwd, varnel::platform::path_text(dir.path()));
#ifdef _WIN32
    EXPECT_EQ(out, "<none>");  // a detached program gets no standard handles
#else
    EXPECT_EQ(out, "/dev/null");
#endif
    std::string rest((std::istreambuf_iterator<char>(lines)), {});
    EXPECT_EQ(
        rest,
        "值 with spaces\n<unset>\n[two words]\n[quote\"and\\slash]\n[]\n[$HOME;`id`]\n[账号]\n");
}

TEST(Process, StartFailuresAreReported) {
    TempDir dir;
    std::error_code ec;
    LaunchRequest missing;
    missing.executable = dir / "missing";
    EXPECT_EQ(start_detached(missing, ec), 0u);
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);

#ifndef _WIN32
    varnel::test::write_file(dir / "not_a_program", "text");
    LaunchRequest plain;
    plain.executable = dir / "not_a_program";
    EXPECT_EQ(start_detached(plain, ec), 0u);
    EXPECT_EQ(ec, std::errc::permission_denied);
#endif

    LaunchRequest bad_folder;
    bad_folder.executable = VARNEL_PROBE;
    bad_folder.working_folder = dir / "missing";
    EXPECT_EQ(start_detached(bad_folder, ec), 0u);
#ifdef _WIN32
    EXPECT_TRUE(ec);  // ERROR_DIRECTORY, which has no portable equivalent
#else
    EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
#endif
}

TEST(Process, WaitTerminateAndKill) {
    TempDir dir;
    std::error_code ec;
    auto start_sleeper = [&](const char* name, const char* ms) {
        LaunchRequest request;
        request.executable = VARNEL_PROBE;
        request.arguments = {varnel::platform::path_text(dir / name)};
        request.environment.set("VARNEL_PROBE_SLEEP_MS", ms);
        ProcessId pid = start_detached(request, ec);
        EXPECT_FALSE(ec);
        wait_for_report(dir / name);
        return pid;
    };
    ProcessId long_one = start_sleeper("a", "60000");
    auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for_exit(long_one, 200ms), WaitResult::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 190ms);
    terminate_process(long_one, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(wait_for_exit(long_one, 10s), WaitResult::Exited);

    ProcessId other = start_sleeper("b", "60000");
    kill_process(other, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(wait_for_exit(other, 10s), WaitResult::Exited);

    ProcessId short_one = start_sleeper("c", "300");
    before = std::chrono::steady_clock::now();
    EXPECT_EQ(wait_for_exit(short_one, std::nullopt), WaitResult::Exited);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

    kill_process(0, ec);
    EXPECT_TRUE(ec);  // never the whole process group
}

#ifndef _WIN32
TEST(Process, ListingShowsOurselvesButNoProcessWithoutAnExecutable) {
    pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    ASSERT_GT(zombie, 0);
    std::this_thread::sleep_for(50ms);  // ended but not reaped: its executable is unreadable
    auto processes = list_processes();
    bool self = false;
    for (const auto& p : processes) {
        EXPECT_FALSE(p.executable.empty());
        EXPECT_NE(p.pid, static_cast<ProcessId>(zombie));
        if (p.pid == current_process_id()) {
            self = true;
            EXPECT_EQ(p.executable, fs::read_symlink("/proc/self/exe"));
        }
    }
    EXPECT_TRUE(self);
    EXPECT_EQ(wait_for_exit(static_cast<ProcessId>(zombie), 1s), WaitResult::Exited);
    waitpid(zombie, nullptr, 0);
}
#else
TEST(Process, ListingShowsOurselvesWithOurExecutable) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    bool found = false;
    for (const auto& p : list_processes()) {
        EXPECT_FALSE(p.executable.empty());
        if (p.pid == current_process_id()) {
            found = true;
            EXPECT_TRUE(fs::equivalent(p.executable, fs::path(self)));
        }
    }
    EXPECT_TRUE(found);
}
#endif

TEST(Process, EnvironmentCopiesTheCallersAndEditsByName) {
    ::setenv("VARNEL_ENV_TEST", "1", 1);
    Environment env = Environment::current();
    EXPECT_EQ(env.get("VARNEL_ENV_TEST"), "1");
    env.set("VARNEL_ENV_TEST", "2");
    EXPECT_EQ(env.get("VARNEL_ENV_TEST"), "2");
#ifdef _WIN32
    EXPECT_EQ(env.get("varnel_env_test"), "2");  // names compare without regard to case
#else
    EXPECT_EQ(env.get("varnel_env_test"), std::nullopt);  // names are case-sensitive here
#endif
    env.erase("VARNEL_ENV_TEST");
    EXPECT_EQ(env.get("VARNEL_ENV_TEST"), std::nullopt);
    ::unsetenv("VARNEL_ENV_TEST");
}

}  // namespace
