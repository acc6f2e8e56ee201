#include "app/process_matching.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "support/links.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::find_matching_processes;
using varnel::normalize_executable_path;
using varnel::wait_for_process_exit;
using varnel::platform::ProcessId;
using varnel::test::TempDir;

// A copy of the test sleeper installed as the program, started through `launch_path`.
class Sleeper {
  public:
    Sleeper(const fs::path& launch_path, const char* seconds) {
        varnel::platform::LaunchRequest request;
        request.executable = launch_path;
        request.arguments = {seconds};
        std::error_code ec;
        pid_ = varnel::platform::start_detached(request, ec);
        EXPECT_FALSE(ec) << ec.message();
    }
    ~Sleeper() {
        std::error_code ec;
        varnel::platform::kill_process(pid_, ec);
        varnel::platform::wait_for_exit(pid_, 10s);
    }
    ProcessId pid() const { return pid_; }

  private:
    ProcessId pid_ = 0;
};

fs::path install_program(const fs::path& folder) {
    fs::create_directories(folder);
    const auto name = varnel::platform::executable_file_name("VarnelUpdater");
    fs::copy_file(VARNEL_SLEEPER, folder / name);
    return folder / name;
}

std::vector<ProcessId> ids(const std::vector<varnel::platform::ProcessEntry>& entries) {
    std::vector<ProcessId> out;
    for (const auto& e : entries) out.push_back(e.pid);
    return out;
}

// The process shows up in the system's list a moment after it was started.
std::vector<ProcessId> find_soon(const std::vector<fs::path>& executables) {
    std::vector<ProcessId> found;
    for (int i = 0; i < 200 && found.empty(); ++i) {
        found = ids(find_matching_processes(executables));
        if (found.empty()) std::this_thread::sleep_for(10ms);
    }
    return found;
}

TEST(ProcessMatching, KeysFoldCaseAndSlashesAndResolveLinks) {
    TempDir dir;
    fs::create_directories(dir / "Real" / "Sub");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "Real", dir / "link");
    const std::string base = normalize_executable_path(dir.path());
    EXPECT_EQ(normalize_executable_path("/Games/WoW/../Varnel/VarnelUpdater.EXE"),
              "\\games\\varnel\\varnelupdater.exe");
    EXPECT_EQ(normalize_executable_path(dir / "link" / "Sub" / "Prog.exe"),
              normalize_executable_path(dir / "REAL" / "sub" / "prog.EXE"));
    EXPECT_EQ(normalize_executable_path(dir / "link" / "Sub" / "Prog.exe"),
              base + "\\real\\sub\\prog.exe");
    EXPECT_NE(normalize_executable_path(dir / "Real" / "Prog.exe"),
              normalize_executable_path(dir / "Other" / "Prog.exe"));
}

TEST(ProcessMatching, FindsAProgramStartedThroughALinkedFolderAndNotAnotherCopy) {
    TempDir dir;
    const fs::path program = install_program(dir / "install");
    const fs::path other = install_program(dir / "elsewhere");
    VARNEL_DIRECTORY_LINK_OR_SKIP(dir / "install", dir / "linked");

    Sleeper through_link(dir / "linked" / program.filename(), "30");
    Sleeper copy(other, "30");
    std::vector<ProcessId> found = find_soon({program});
    EXPECT_EQ(found, std::vector<ProcessId>{through_link.pid()});
    // The key of the link path finds it as well; listing both programs finds both.
    EXPECT_EQ(find_soon({dir / "linked" / program.filename()}),
              std::vector<ProcessId>{through_link.pid()});
    auto both = find_soon({program, other});
    std::sort(both.begin(), both.end());
    std::vector<ProcessId> expected{through_link.pid(), copy.pid()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(both, expected);
    // Excluded ids, as numbers or as text; text that is no number excludes nothing.
    EXPECT_TRUE(find_matching_processes(program, {through_link.pid()}).empty());
    EXPECT_TRUE(
        find_matching_processes(std::vector<fs::path>{program},
                                std::vector<std::string>{std::to_string(through_link.pid())})
            .empty());
    EXPECT_EQ(ids(find_matching_processes(std::vector<fs::path>{program},
                                          std::vector<std::string>{"abc", ""})),
              std::vector<ProcessId>{through_link.pid()});
}

TEST(ProcessMatching, PathsThatDifferOnlyInCaseOrSlashesFindTheSameProgram) {
    TempDir dir;
    const fs::path program = install_program(dir / "Install");
    const fs::path other = install_program(dir / "elsewhere");
    Sleeper running(program, "30");
    Sleeper copy(other, "30");
    std::string upper = program.string();
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
#ifdef _WIN32
    // The file system itself ignores case here, so the upper-case path names the same file.
    EXPECT_EQ(find_soon({fs::path(upper)}), std::vector<ProcessId>{running.pid()});
    std::string forward = program.string();
    std::replace(forward.begin(), forward.end(), '\\', '/');
    EXPECT_EQ(find_soon({fs::path(forward)}), std::vector<ProcessId>{running.pid()});
#else
    EXPECT_EQ(normalize_executable_path(upper), normalize_executable_path(program));
    EXPECT_EQ(find_soon({program}), std::vector<ProcessId>{running.pid()});
#endif
}

#ifndef _WIN32
// Windows refuses to replace the file of a running program.
TEST(ProcessMatching, StillFindsAProgramWhoseFileWasReplaced) {
    TempDir dir;
    const fs::path program = install_program(dir / "install");
    Sleeper running(program, "30");
    ASSERT_EQ(find_soon({program}), std::vector<ProcessId>{running.pid()});
    // An update puts a new file in its place; the running process keeps the old one.
    fs::copy_file(VARNEL_SLEEPER, dir / "install" / "new");
    fs::rename(dir / "install" / "new", program);
    EXPECT_EQ(find_soon({program}), std::vector<ProcessId>{running.pid()});
}

TEST(ProcessMatching, NeverReportsAProcessWhoseExecutableCannotBeRead) {
    const fs::path self = fs::read_symlink("/proc/self/exe");
    pid_t zombie = fork();
    if (zombie == 0) _exit(0);
    ASSERT_GT(zombie, 0);
    std::this_thread::sleep_for(50ms);
    auto found = ids(find_matching_processes(self));
    EXPECT_NE(std::find(found.begin(), found.end(), varnel::platform::current_process_id()),
              found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), static_cast<ProcessId>(zombie)), found.end());
    waitpid(zombie, nullptr, 0);
}
#endif

TEST(ProcessMatching, WaitReturnsAtOnceForNonNumbersAndEndedProcesses) {
    TempDir dir;
    const fs::path program = install_program(dir / "install");
    ProcessId ended;
    {
        Sleeper gone(program, "30");
        ended = gone.pid();
    }
    auto start = std::chrono::steady_clock::now();
    for (const char* text : {"", "abc", "12abc", "-5", "0", "99999999999"}) {
        EXPECT_TRUE(wait_for_process_exit(text, 30.0)) << text;
    }
    EXPECT_TRUE(wait_for_process_exit(std::to_string(ended), 30.0));
    std::string padded = " ";
    padded += std::to_string(ended);
    padded += "\n";
    EXPECT_TRUE(wait_for_process_exit(padded, 30.0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(ProcessMatching, WaitTimesOutOnARunningProcessAndSeesItEnd) {
    TempDir dir;
    const fs::path program = install_program(dir / "install");
    Sleeper running(program, "30");
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_for_process_exit(running.pid(), 0.2));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 190ms);
    EXPECT_TRUE(find_soon({program}).size() == 1);  // waiting never touched it

    Sleeper brief(program, "0.3");
    start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_process_exit(std::to_string(brief.pid()), 10.0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

}  // namespace
