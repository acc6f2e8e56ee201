// The updater on a Windows-layout installation (VarnelUpdater.exe, _internal,
// _internal/updater/updater.exe) with real processes and files held open without sharing, as a
// virus scanner or a closing program holds them.
#ifndef _WIN32
#error "update_run_windows_test.cpp tests the Windows build"
#endif

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <optional>
#include <thread>

#include "support/child_process.h"
#include "updater/update_error.h"
#include "updater/update_steps.h"
#include "updater_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::selfupdate::app_executable_name;
using varnel::selfupdate::legacy_executable_name;
using varnel::selfupdate::updater_executable_name;
using varnel::test::ChildProcess;
using varnel::test::read_file;
using varnel::test::shown;
using varnel::test::tree_picture;
using varnel::test::write_file;

namespace {

// A file opened with no sharing at all: nobody may rename, delete or even read it.
class Hold {
  public:
    explicit Hold(const fs::path& file)
        : handle_(CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Hold() { release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    // Releases the file after `delay` on a thread of its own.
    std::thread release_after(std::chrono::milliseconds delay) {
        return std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            release();
        });
    }

  private:
    HANDLE handle_;
};

long ended_pid() {
    ChildProcess child(VARNEL_SLEEPER, {"0"});
    EXPECT_TRUE(child.wait(10s));
    return child.pid();
}

bool wait_for_file(const fs::path& file, std::chrono::milliseconds timeout) {
    return varnel::test::wait_until(
        [&] {
            std::error_code ec;
            return fs::file_size(file, ec) > 0 && !ec;
        },
        timeout);
}

class WindowsUpdate : public ::testing::Test, protected varnel::test::UpdateFolders {
  protected:
    void SetUp() override {
        make_installation();
        make_package();
        // The new program is a real one that notes where it was started.
        fs::copy_file(VARNEL_RESTART_MARKER_EXE, package / app_executable_name(),
                      fs::copy_options::overwrite_existing);
        // The tray program starts a copy of the updater from a launch folder of its own.
        fs::create_directories(launch);
        fs::copy_file(VARNEL_UPDATER_EXE, launch / updater_executable_name());
    }
    std::vector<std::string> updater_arguments(const std::string& restart_name) {
        return {"--pid",     std::to_string(ended_pid()),
                "--source",  shown(package),
                "--target",  shown(install),
                "--restart", shown(install / restart_name),
                "--log",     shown(log)};
    }
    std::map<std::string, std::string> environment() {
        return {{"VARNEL_RESTART_MARKER", shown(marker)}};
    }
    std::vector<std::string> transaction_folders() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(install)) {
            auto name = shown(e.path().filename());
            if (name.starts_with(".")) names.push_back(name);
        }
        return names;
    }
    fs::path launch = temp / "launch";
    fs::path log = temp / "logs" / "update.log";
    fs::path marker = temp / "started.txt";
};

TEST_F(WindowsUpdate, AFileHeldForAMomentIsRetriedAndTheNewProgramStarts) {
    const auto new_runtime = tree_picture(package / "_internal");
    Hold hold(install / app_executable_name());
    ASSERT_TRUE(hold.held());
    std::thread releaser = hold.release_after(1500ms);

    ChildProcess run(launch / updater_executable_name(), updater_arguments(app_executable_name()),
                     environment(), temp / "err.txt");
    auto code = run.wait(60s);
    releaser.join();
    ASSERT_TRUE(code) << "the updater did not finish";
    EXPECT_EQ(*code, 0) << read_file(log);

    ASSERT_TRUE(wait_for_file(marker, 10s));
    EXPECT_EQ(read_file(marker), "0 " + shown(install) + "\n");
    EXPECT_EQ(tree_picture(install / "_internal"), new_runtime);
    EXPECT_EQ(read_file(install / app_executable_name()), read_file(VARNEL_RESTART_MARKER_EXE));
    EXPECT_EQ(read_file(install / "config.json"), "{\"auto_sync\": true}");
    EXPECT_EQ(read_file(install / "Varnel_Backups" / "20260101" / "Corvane.lua"), "backup");
    EXPECT_TRUE(transaction_folders().empty());
    EXPECT_FALSE(fs::exists(temp / "VarnelUpdater_update_x"));
    const std::string text = read_file(log);
    EXPECT_NE(text.find("[WARNING] 文件暂时被占用，"), std::string::npos) << text;
    // The held executable is the destination of the rename that puts the new one in its
    // place: that is refused as access denied, retried like a sharing violation.
    EXPECT_NE(text.find("(WinError 5)"), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] 更新安装完成"), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] 更新器进程退出，退出码=0"), std::string::npos) << text;
}

// The program ran under its former name; the former executable stays held past the retries,
// after the current executable and the runtime were already moved out. Everything goes back.
TEST_F(WindowsUpdate, AHoldThatOutlastsTheRetriesRollsTheSwitchBack) {
    write_file(install / legacy_executable_name(), "old program, former name");
    const auto before = tree_picture(install);
    Hold hold(install / legacy_executable_name());
    ASSERT_TRUE(hold.held());

    ChildProcess run(launch / updater_executable_name(),
                     updater_arguments(legacy_executable_name()), environment(), temp / "err.txt");
    // On a desktop the failure is shown in a message box that holds the updater until it is
    // answered; without one (Wine here has no display) the text goes to standard error.
    bool dialog_seen = false;
    auto until = std::chrono::steady_clock::now() + 90s;
    std::optional<int> code;
    while (!(code = run.wait(100ms)) && std::chrono::steady_clock::now() < until) {
        if (HWND dialog = FindWindowW(nullptr, L"VarnelUpdater 更新失败")) {
            dialog_seen = true;
            PostMessageW(dialog, WM_CLOSE, 0, 0);
        }
    }
    ASSERT_TRUE(code) << "the updater did not finish";
    EXPECT_EQ(*code, 1);
    hold.release();

    EXPECT_EQ(tree_picture(install), before);
    EXPECT_TRUE(transaction_folders().empty());
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(fs::exists(package / "_internal"));  // kept for another try
    const std::string text = read_file(log);
    EXPECT_NE(text.find("(WinError 32)"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR] 文件操作失败: " + shown(install / legacy_executable_name())),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[ERROR] 运行时切换失败，开始回滚\nTraceback:"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR] 更新安装失败："), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] 更新器进程退出，退出码=1"), std::string::npos) << text;
    if (!dialog_seen) {
        EXPECT_NE(read_file(temp / "err.txt").find("VarnelUpdater 更新失败: 更新安装失败："),
                  std::string::npos)
            << read_file(temp / "err.txt");
    }
}

// The process steps in-process (a whole run in this process would schedule the test program
// itself for deletion at the next start of the system).
TEST_F(WindowsUpdate, ATrayThatStaysFailsTheWaitAndAnotherRunningCopyIsEnded) {
    ChildProcess tray(VARNEL_SLEEPER, {"30"});
    try {
        varnel::updater::wait_for_process(tray.pid(), 400ms);
        ADD_FAILURE() << "the wait should fail";
    } catch (const varnel::updater::UpdateError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "等待主程序退出超时（PID: " + std::to_string(tray.pid()) + "）");
    }
    EXPECT_TRUE(tray.running());
    tray.kill();
    auto start = std::chrono::steady_clock::now();
    varnel::updater::wait_for_process(tray.pid(), 5s);  // ended: returns at once
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    fs::copy_file(VARNEL_SLEEPER, install / app_executable_name(),
                  fs::copy_options::overwrite_existing);
    ChildProcess other(install / app_executable_name(), {"30"});
    ChildProcess unrelated(VARNEL_SLEEPER, {"30"});  // the same program elsewhere stays
    std::this_thread::sleep_for(200ms);
    {
        varnel::updater::UpdaterLog updater_log(log);
        varnel::updater::close_other_application_instances(updater_log,
                                                           install / app_executable_name(), 5s);
    }
    EXPECT_TRUE(other.wait(5s));
    EXPECT_TRUE(unrelated.running());
    EXPECT_NE(read_file(log).find("[WARNING] 检测到其他 VarnelUpdater 实例，更新前将其关闭: PID=" +
                                  std::to_string(other.pid()) + "\n"),
              std::string::npos)
        << read_file(log);
}

}  // namespace
