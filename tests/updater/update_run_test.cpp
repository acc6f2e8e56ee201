// The whole updater run on real folders with real processes, in-process and as the built
// program.
#include "updater/update_steps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/private_x_server.h"
#include "updater_fixture.h"

extern "C" char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using varnel::selfupdate::app_executable_name;
using varnel::selfupdate::legacy_executable_name;
using varnel::test::read_file;
using varnel::test::tree_picture;
using varnel::test::write_file;
using varnel::updater::run_update;
using varnel::updater::UpdaterArguments;
using varnel::updater::UpdaterSettings;

namespace {

// A child process of the test, ended and reaped on destruction.
struct Child {
    pid_t pid = -1;
    Child(const fs::path& exe, std::vector<std::string> args, const fs::path& err = {},
          std::vector<std::string> env = {}) {
        args.insert(args.begin(), exe.string());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) envs.emplace_back(*e);
        for (auto& change : env) {
            auto name = change.substr(0, change.find('=') + 1);
            std::erase_if(envs, [&](const std::string& e) { return e.starts_with(name); });
            if (change.back() != '=') envs.push_back(change);  // "NAME=" removes NAME
        }
        std::vector<char*> envp;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!err.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The id of a process that has ended and been reaped.
std::int64_t ended_pid() {
    Child c("/bin/true", {});
    auto pid = c.pid;
    c.wait();
    return pid;
}

bool wait_for_file(const fs::path& file, std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (fs::exists(file) && fs::file_size(file) > 0) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

fs::path updater_program() {
    return varnel::test::binary_dir() / "program" / "_internal" / "updater" /
           varnel::selfupdate::updater_executable_name();
}

class UpdateRun : public ::testing::Test, protected varnel::test::UpdateFolders {
  protected:
    void SetUp() override {
        make_installation();
        make_package();
        settings.show_error = [this](std::string_view m) { shown.emplace_back(m); };
        settings.parent_exit_timeout = 5s;
    }
    UpdaterArguments arguments(std::int64_t pid, const std::string& exe = app_executable_name()) {
        return {pid, package, install, install / exe, temp / "logs" / "update.log"};
    }
    // The new program: a script that notes where and how it was started.
    void make_restartable_package(const fs::path& marker) {
        write_file(package / app_executable_name(),
                   "#!/bin/sh\necho \"$# $(pwd)\" > '" + marker.string() + "'\n");
        fs::permissions(package / app_executable_name(), fs::perms::owner_all);
    }
    std::string log_text() { return read_file(temp / "logs" / "update.log"); }
    UpdaterSettings settings;
    std::vector<std::string> shown;
};

}  // namespace

TEST_F(UpdateRun, InstallsRestartsWithoutArgumentsAndRemovesThePackage) {
    const fs::path marker = temp / "started.txt";
    make_restartable_package(marker);
    const auto new_runtime = tree_picture(package / "_internal");

    EXPECT_EQ(run_update(arguments(ended_pid()), settings), 0);
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(wait_for_file(marker, 5s));
    EXPECT_EQ(read_file(marker), "0 " + install.string() + "\n");
    EXPECT_EQ(tree_picture(install / "_internal"), new_runtime);
    EXPECT_EQ(read_file(install / "config.json"), "{\"auto_sync\": true}");
    EXPECT_EQ(read_file(install / "logs" / "app.log"), "old log line\n");
    EXPECT_FALSE(fs::exists(temp / "VarnelUpdater_update_x"));
    const std::string text = log_text();
    EXPECT_NE(text.find("[INFO] 独立更新器运行环境: executable="), std::string::npos);
    EXPECT_NE(text.find("[INFO] 等待主程序退出，PID="), std::string::npos);
    EXPECT_NE(text.find("[INFO] 更新安装完成"), std::string::npos);
    EXPECT_NE(text.find("[INFO] 更新器进程退出，退出码=0"), std::string::npos);
}

TEST_F(UpdateRun, FormerExecutableNameEndsWithOnlyTheNewName) {
    fs::remove(install / app_executable_name());
    write_file(install / legacy_executable_name(), "old program, former name");
    const fs::path marker = temp / "started.txt";
    make_restartable_package(marker);

    EXPECT_EQ(run_update(arguments(ended_pid(), legacy_executable_name()), settings), 0);
    ASSERT_TRUE(wait_for_file(marker, 5s));
    EXPECT_TRUE(fs::exists(install / app_executable_name()));
    EXPECT_FALSE(fs::exists(install / legacy_executable_name()));
}

TEST_F(UpdateRun, OtherRunningCopyIsClosedBeforeTheSwitch) {
    // A second copy of the installed program, still running.
    fs::copy_file("/bin/sleep", install / app_executable_name(),
                  fs::copy_options::overwrite_existing);
    Child other(install / app_executable_name(), {"30"});
    ASSERT_GT(other.pid, 0);
    std::this_thread::sleep_for(100ms);
    make_restartable_package(temp / "started.txt");

    const auto other_pid = other.pid;
    EXPECT_EQ(run_update(arguments(ended_pid()), settings), 0) << log_text();
    EXPECT_EQ(other.wait(), 128 + SIGTERM);
    EXPECT_NE(log_text().find("[WARNING] 检测到其他 VarnelUpdater 实例，更新前将其关闭: PID=" +
                              std::to_string(other_pid) + "\n"),
              std::string::npos)
        << log_text();
}

TEST_F(UpdateRun, TrayProgramStillRunningAfterTheWaitFailsAndChangesNothing) {
    Child tray("/bin/sleep", {"30"});
    const auto before = tree_picture(install);
    const auto package_before = tree_picture(package);
    settings.parent_exit_timeout = 400ms;

    EXPECT_EQ(run_update(arguments(tray.pid), settings), 1);
    ASSERT_EQ(shown.size(), 1u);
    const std::string log_path = (temp / "logs" / "update.log").string();
    EXPECT_EQ(shown[0], "更新安装失败：等待主程序退出超时（PID: " + std::to_string(tray.pid) +
                            "）\n\n详细信息：" + log_path);
    EXPECT_EQ(tree_picture(install), before);
    EXPECT_EQ(tree_picture(package), package_before);
    EXPECT_NE(log_text().find("[ERROR] 更新失败\nTraceback:"), std::string::npos);
    EXPECT_NE(log_text().find("[INFO] 更新器进程退出，退出码=1"), std::string::npos);
}

TEST_F(UpdateRun, RefusedPackagesChangeNothing) {
    struct Case {
        const char* what;
        std::function<UpdaterArguments(UpdaterArguments)> prepare;
        std::string message;
    };
    std::vector<Case> cases = {
        {"package without its updater program",
         [&](UpdaterArguments a) {
             fs::remove(package / "_internal" / "updater" /
                        varnel::selfupdate::updater_executable_name());
             return a;
         },
         "更新包中缺少独立更新器 " + varnel::selfupdate::updater_executable_name()},
        {"source inside the target",
         [&](UpdaterArguments a) {
             fs::copy(package, install / "staged", fs::copy_options::recursive);
             a.source = install / "staged";
             return a;
         },
         "更新源目录与安装目录不能互相包含"},
        {"restart outside the installation",
         [&](UpdaterArguments a) {
             write_file(temp / "elsewhere" / app_executable_name(), "x");
             a.restart = temp / "elsewhere" / app_executable_name();
             return a;
         },
         "重启程序必须位于安装目录中"},
    };
    for (const auto& c : cases) {
        varnel::test::UpdateFolders fresh;
        install = fresh.install;
        package = fresh.package;
        fresh.make_installation();
        fresh.make_package();
        auto args = c.prepare(arguments(ended_pid()));
        const auto before = tree_picture(install);
        shown.clear();
        EXPECT_EQ(run_update(args, settings), 1) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_TRUE(shown[0].starts_with("更新安装失败：" + c.message + "\n\n详细信息："))
            << shown[0];
        EXPECT_EQ(tree_picture(install), before) << c.what;
        EXPECT_TRUE(fs::exists(package / "_internal")) << c.what;
    }
}

TEST(UpdaterProgram, UnparsableCommandLineExitsWithUsageAndWritesNoLog) {
    varnel::test::TempDir dir;
    Child run(updater_program(),
              {"--pid", "x", "--source", "/s", "--target", "/t", "--restart", "/r", "--log",
               (dir / "u.log").string()},
              dir / "err.txt");
    EXPECT_EQ(run.wait(), 2);
    EXPECT_TRUE(read_file(dir / "err.txt").starts_with("usage: ")) << read_file(dir / "err.txt");
    EXPECT_FALSE(fs::exists(dir / "u.log"));
}

TEST(UpdaterProgram, LogThatCannotBeCreatedFailsWithoutTouchingAnything) {
    varnel::test::UpdateFolders f;
    f.make_installation();
    f.make_package();
    write_file(f.temp / "blocker", "a file where the log folder should be");
    const auto before = tree_picture(f.install);
    Child run(updater_program(),
              {"--pid", std::to_string(ended_pid()), "--source", f.package.string(), "--target",
               f.install.string(), "--restart", (f.install / app_executable_name()).string(),
               "--log", (f.temp / "blocker" / "u.log").string()},
              f.temp / "err.txt", {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(tree_picture(f.install), before);
    EXPECT_TRUE(fs::exists(f.package / app_executable_name()));
    EXPECT_NE(read_file(f.temp / "err.txt").find("更新安装失败："), std::string::npos);
}

TEST(UpdaterProgram, FailureWithoutDesktopGoesToStandardErrorAndTheLog) {
    varnel::test::UpdateFolders f;
    f.make_installation();
    auto log = f.temp / "logs" / "u.log";
    Child run(updater_program(),
              {"--pid", std::to_string(ended_pid()), "--source", (f.temp / "missing").string(),
               "--target", f.install.string(), "--restart",
               (f.install / app_executable_name()).string(), "--log", log.string()},
              f.temp / "err.txt", {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(run.wait(), 1);
    const std::string err = read_file(f.temp / "err.txt");
    EXPECT_NE(err.find("VarnelUpdater 更新失败: 更新安装失败："), std::string::npos) << err;
    EXPECT_NE(err.find("详细信息：" + log.string()), std::string::npos) << err;
    const std::string text = read_file(log);
    EXPECT_NE(text.find("[ERROR] 更新失败\nTraceback:"), std::string::npos) << text;
    EXPECT_NE(text.find("[ERROR] 更新安装失败："), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] 更新器进程退出，退出码=1"), std::string::npos) << text;
}

TEST(UpdaterProgram, FailureOnADesktopShowsADialogThatWaitsForTheUser) {
    if (::access("/usr/bin/Xvfb", X_OK) != 0 || ::access("/usr/bin/zenity", X_OK) != 0 ||
        ::access("/usr/bin/xdotool", X_OK) != 0) {
        GTEST_SKIP() << "needs Xvfb, zenity and xdotool";
    }
    varnel::test::PrivateXServer x;
    const std::string display = "DISPLAY=" + x.display();
    varnel::test::UpdateFolders f;
    f.make_installation();
    auto log = f.temp / "u.log";
    Child run(updater_program(),
              {"--pid", std::to_string(ended_pid()), "--source", (f.temp / "missing").string(),
               "--target", f.install.string(), "--restart",
               (f.install / app_executable_name()).string(), "--log", log.string()},
              f.temp / "err.txt", {display});
    // The dialog appears under its title and holds the updater until it is answered.
    fs::path found = f.temp / "window.txt";
    Child search("/bin/sh",
                 {"-c", "DISPLAY=" + x.display() +
                            " timeout 20 xdotool search --sync --name 'VarnelUpdater 更新失败' "
                            "| head -n1 > '" +
                            found.string() + "'"});
    EXPECT_EQ(search.wait(), 0);
    const std::string window = read_file(found);
    ASSERT_FALSE(window.empty());
    int status = 0;
    EXPECT_EQ(::waitpid(run.pid, &status, WNOHANG), 0) << "the updater ended before the answer";
    Child close("/bin/sh", {"-c", "DISPLAY=" + x.display() + " xdotool windowclose " + window});
    close.wait();
    EXPECT_EQ(run.wait(), 1);
    EXPECT_NE(read_file(log).find("更新器进程退出，退出码=1"), std::string::npos);
}
