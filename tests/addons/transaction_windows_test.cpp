// The add-on transaction with Windows file semantics: a folder another program holds open
// cannot be renamed, and neither the switch nor the recovery may lose a version over it.
#ifndef _WIN32
#error "transaction_windows_test.cpp tests the Windows build"
#endif

#include <gtest/gtest.h>
#include <windows.h>

#include "addons/addon_package.h"
#include "addons/install_transaction.h"
#include "app/log.h"
#include "game_fixture.h"

namespace {

using namespace varnel;
using namespace varnel::test;
namespace fs = std::filesystem;

// A folder opened the way Explorer or a command prompt inside it holds it: others may read and
// write, but not rename or delete it.
class HeldFolder {
  public:
    explicit HeldFolder(const fs::path& folder)
        : handle_(CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
    ~HeldFolder() { release(); }
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release() {
        if (held()) CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

TEST(WindowsInstallTransaction, AFolderHeldInOneFlavourFailsTheSwitchAndEveryFlavourGoesBack) {
    GameFixture game({"retail", "classic", "era"});
    for (auto f : {"retail", "classic", "era"}) game.install(f, "Corvane", "1.0.0");
    auto src = make_source(game.temp(), "Corvane", "1.1.0");
    const auto before = tree(game.root());
    HeldFolder hold(game.addons("classic") / "Corvane");
    ASSERT_TRUE(hold.held());

    log::Capture capture;
    std::string error;
    try {
        addons::_install_atomically(src, "Corvane", "1.1.0", *game.table.snapshot());
        ADD_FAILURE() << "the install should fail";
    } catch (const addons::InstallStepError& e) {
        error = e.what();
    }
    // retail was switched first and is back; classic never moved; era was not reached. The
    // system's code leads the reason, so the failure summary recognises it in any language.
    EXPECT_TRUE(
        error.starts_with("无法备份 classic 的旧插件目录，文件可能正被占用：[WinError 32] "))
        << error;
    EXPECT_EQ(tree(game.root()), before);
    EXPECT_EQ(capture.text().find("安装回滚失败"), std::string::npos) << capture.text();

    // Released, the same install goes through everywhere.
    hold.release();
    addons::_install_atomically(src, "Corvane", "1.1.0", *game.table.snapshot());
    for (auto f : {"retail", "classic", "era"})
        EXPECT_EQ(game.installed_version(f, "Corvane"), "1.1.0") << f;
}

TEST(WindowsInstallTransaction, ARecoveryStepOverAHeldBackupFailsAndTheNextRecoveryFinishes) {
    GameFixture game({"retail", "classic"});
    for (auto f : {"retail", "classic"}) game.install(f, "Corvane", "1.0.0");
    // Cut off after retail was switched: retail holds the new folder and its backup, classic
    // still has its staged copy.
    const std::string id = addons::new_transaction_id();
    const fs::path backup = game.addons("retail") / (".Corvane.old-" + id);
    fs::rename(game.addons("retail") / "Corvane", backup);
    fs::create_directories(game.addons("retail") / "Corvane");
    write_file(game.addons("retail") / "Corvane" / "Corvane.toc", "## Version: 2.0.0\n");
    fs::create_directories(game.addons("classic") / (".Corvane.new-" + id));
    auto targets = addons::_collect_install_targets(*game.table.snapshot(), "Corvane");

    {
        HeldFolder hold(backup);
        ASSERT_TRUE(hold.held());
        try {
            addons::_recover_interrupted_installs(targets, "Corvane");
            ADD_FAILURE() << "the recovery should fail while the backup is held";
        } catch (const fs::filesystem_error& e) {
            EXPECT_EQ(e.code().value(), 32) << e.what();  // ERROR_SHARING_VIOLATION
        }
        EXPECT_EQ(read_file(backup / "Corvane.toc"),
                  "## Title: Corvane\n## Version: 1.0.0\n");  // the old version is kept
    }
    addons::_recover_interrupted_installs(targets, "Corvane");
    EXPECT_EQ(game.installed_version("retail", "Corvane"), "1.0.0");
    EXPECT_EQ(game.installed_version("classic", "Corvane"), "1.0.0");
    EXPECT_FALSE(fs::exists(backup));
    EXPECT_FALSE(fs::exists(game.addons("classic") / (".Corvane.new-" + id)));
}

}  // namespace
