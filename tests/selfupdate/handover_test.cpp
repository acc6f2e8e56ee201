// The hand-over to the updater program: which updater is launched, where its copy and log go,
// and the detached start with its five arguments.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "app/log.h"
#include "selfupdate/handover_routines.h"
#include "selfupdate/update_area.h"
#include "selfupdate/update_manager.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::selfupdate::find_updater_executable;
using varnel::selfupdate::UpdateContext;
using varnel::selfupdate::UpdateManager;
using varnel::selfupdate::updater_executable_name;
using varnel::test::read_file;
using varnel::test::TempDir;
using varnel::test::write_file;

namespace {

bool wait_for_file(const fs::path& file, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(file) && fs::file_size(file) > 0) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

}  // namespace

TEST(Handover, PackageUpdaterWinsOverTheInstalledOneAndNeitherIsAFailure) {
    TempDir dir;
    const fs::path installed =
        dir / "install" / "_internal" / "updater" / updater_executable_name();
    const fs::path packaged = dir / "pkg" / "_internal" / "updater" / updater_executable_name();
    try {
        find_updater_executable(dir / "install", dir / "pkg");
        FAIL();
    } catch (const varnel::selfupdate::HandoverError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "找不到独立更新器；当前安装和下载的更新包中都缺少 " + updater_executable_name());
    }
    write_file(installed, "installed");
    EXPECT_EQ(find_updater_executable(dir / "install", dir / "pkg"), installed);
    write_file(packaged, "packaged");
    EXPECT_EQ(find_updater_executable(dir / "install", dir / "pkg"), packaged);
}

TEST(Handover, ApplicationFolderOfTheCurrentOrTheFormerName) {
    TempDir dir;
    EXPECT_THROW(
        {
            try {
                UpdateManager::find_extracted_application(dir.path());
            } catch (const std::exception& e) {
                EXPECT_EQ(std::string(e.what()),
                          "更新包目录结构错误，缺少: VarnelUpdater 或 VarnelVIP");
                throw;
            }
        },
        varnel::selfupdate::HandoverError);
    write_file(dir / "VarnelUpdater", "a file, not the folder");
    fs::create_directories(dir / "VarnelVIP");
    EXPECT_EQ(UpdateManager::find_extracted_application(dir.path()), dir / "VarnelVIP");
    fs::remove(dir / "VarnelUpdater");
    fs::create_directories(dir / "VarnelUpdater");
    EXPECT_EQ(UpdateManager::find_extracted_application(dir.path()), dir / "VarnelUpdater");
}

TEST(Handover, PerUserNamesCarryTimestampPidAndId) {
    auto paths = varnel::selfupdate::handover_paths("/u/VarnelUpdater", "20261224_031500", 4242,
                                                    "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(paths.log, fs::path("/u/VarnelUpdater/logs/update_20261224_031500_4242.log"));
    EXPECT_EQ(paths.launch_folder,
              fs::path("/u/VarnelUpdater/updater-runtime/"
                       "20261224_031500_4242_0123456789abcdef0123456789abcdef"));
}

// The launched updater is a script here: it notes its arguments, working folder and
// environment, which is all the hand-over promises it.
TEST(Handover, CopiesTheUpdaterAndStartsItDetachedWithTheFiveArgumentsThenQuits) {
    TempDir dir;
    const fs::path install = dir / "install";
    const fs::path exe = install / varnel::selfupdate::app_executable_name();
    write_file(exe, "running program");
    const fs::path extracted = dir / "area" / "VarnelUpdater_extracted";
    const fs::path app = extracted / "VarnelUpdater";
    const fs::path marker = dir / "updater-started.txt";
    const fs::path script = app / "_internal" / "updater" / updater_executable_name();
    // Like the real updater it stays until the program it was given ends (this test's).
    write_file(script, "#!/bin/sh\n{ echo \"$@\"; pwd; echo \"$VARNEL_HANDOVER_PROBE\"; } > '" +
                           marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" +
                           marker.string() +
                           "'\nwhile kill -0 \"$2\" 2>/dev/null; do sleep 1; done\n");
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("VARNEL_HANDOVER_PROBE", "inherited", 1);

    std::atomic<int> quits = 0;
    UpdateContext context;
    context.running_executable = exe;
    context.local_app_data = dir / "local";
    context.temp_folder = dir / "tmp";
    context.quit_delay = 10ms;
    context.quit_app = [&] { ++quits; };
    UpdateManager manager("2.7.0", context, nullptr, false);
    varnel::log::Capture capture;
    manager.install_update(extracted);

    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(wait_for_file(marker, 5s));
    std::string noted = read_file(marker);
    const fs::path runtime = dir / "local" / "VarnelUpdater" / "updater-runtime";
    ASSERT_EQ(std::distance(fs::directory_iterator(runtime), fs::directory_iterator{}), 1);
    const fs::path launch = fs::directory_iterator(runtime)->path();
    EXPECT_TRUE(std::regex_match(launch.filename().string(),
                                 std::regex(R"(\d{8}_\d{6}_\d+_[0-9a-f]{32})")));
    EXPECT_EQ(read_file(launch / updater_executable_name()), read_file(script));
    EXPECT_EQ(fs::last_write_time(launch / updater_executable_name()), fs::last_write_time(script));
    std::smatch m;
    ASSERT_TRUE(std::regex_match(
        noted, m,
        std::regex(
            "--pid (\\d+) --source (.+) --target (.+) --restart (.+) --log (.+)\n(.+)\n(.*)\n")))
        << noted;
    EXPECT_EQ(std::stoll(m[1]), static_cast<long long>(::getpid()));
    EXPECT_EQ(m[2].str(), app.string());
    EXPECT_EQ(m[3].str(), install.string());
    EXPECT_EQ(m[4].str(), exe.string());
    EXPECT_TRUE(std::regex_match(m[5].str(),
                                 std::regex((dir / "local" / "VarnelUpdater" / "logs").string() +
                                            R"(/update_\d{8}_\d{6}_\d+\.log)")));
    EXPECT_EQ(m[6].str(), launch.string());
    EXPECT_EQ(m[7].str(), "inherited");
    EXPECT_TRUE(capture.contains(
        "准备启动独立更新器: path=" + (launch / updater_executable_name()).string() + ", sha256="));
    EXPECT_TRUE(capture.contains("更新状态: 更新文件已准备完成，安装预计需要10秒，请耐心等待..."));
}

TEST(Handover, UpdaterThatFailsAtOnceKeepsTheProgramUpWithTheFailure) {
    TempDir dir;
    const fs::path exe = dir / "install" / varnel::selfupdate::app_executable_name();
    write_file(exe, "running program");
    const fs::path app = dir / "x" / "VarnelUpdater";
    const fs::path script = app / "_internal" / "updater" / updater_executable_name();
    write_file(script, "#!/bin/sh\nexit 3\n");
    fs::permissions(script, fs::perms::owner_all);
    std::atomic<int> quits = 0;
    UpdateContext context;
    context.running_executable = exe;
    context.local_app_data = dir / "local";
    // Far longer than the updater lives: the program must not quit once it has ended.
    context.quit_delay = 30s;
    context.quit_app = [&] { ++quits; };
    UpdateManager manager("2.7.0", context, nullptr, false);
    varnel::log::Capture capture;
    manager.install_update(dir / "x");
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(capture.contains("更新状态: 安装更新失败: 独立更新器启动后立即退出，更新未安装"))
        << capture.text();
    EXPECT_TRUE(capture.contains("ERROR - 更新安装失败: 独立更新器启动后立即退出"));
}

TEST(Handover, NoUpdaterAnywhereStaysOnTheViewWithTheFailure) {
    TempDir dir;
    const fs::path exe = dir / "install" / varnel::selfupdate::app_executable_name();
    write_file(exe, "running program");
    fs::create_directories(dir / "x" / "VarnelUpdater");
    std::atomic<int> quits = 0;
    UpdateContext context;
    context.running_executable = exe;
    context.local_app_data = dir / "local";
    context.quit_app = [&] { ++quits; };
    UpdateManager manager("2.7.0", context, nullptr, false);
    varnel::log::Capture capture;
    manager.install_update(dir / "x");
    EXPECT_EQ(quits, 0);
    EXPECT_TRUE(capture.contains("更新状态: 安装更新失败: 找不到独立更新器"));
    EXPECT_TRUE(capture.contains("ERROR - 更新安装失败: 找不到独立更新器")) << capture.text();
    EXPECT_FALSE(fs::exists(dir / "local" / "VarnelUpdater" / "updater-runtime"));
}

TEST(Handover, WithoutLocalAppDataThePerUserAreaFollowsTheSystemRule) {
    TempDir dir;
    ::unsetenv("LOCALAPPDATA");
    ::setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
    const fs::path exe = dir / "install" / varnel::selfupdate::app_executable_name();
    write_file(exe, "running program");
    const fs::path script =
        dir / "x" / "VarnelUpdater" / "_internal" / "updater" / updater_executable_name();
    write_file(script, "#!/bin/sh\n");
    fs::permissions(script, fs::perms::owner_all);
    UpdateContext context;  // no per-user folder given: the system's
    context.running_executable = exe;
    context.quit_delay = 1ms;
    UpdateManager manager("2.7.0", context, nullptr, false);
    manager.install_update(dir / "x");
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir / "xdg" / "VarnelUpdater" / "updater-runtime"),
                      fs::directory_iterator{}),
        1);
}
