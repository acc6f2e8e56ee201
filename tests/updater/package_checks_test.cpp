#include "updater/package_checks.h"

#include <gtest/gtest.h>

#include "updater/update_error.h"
#include "updater_fixture.h"

namespace fs = std::filesystem;
using varnel::selfupdate::app_executable_name;
using varnel::selfupdate::legacy_executable_name;
using varnel::selfupdate::updater_executable_name;
using varnel::updater::select_package_executable;
using varnel::updater::validate_paths;

namespace {

std::string refusal(const fs::path& source, const fs::path& target, const std::string& exe) {
    try {
        validate_paths(source, target, exe);
    } catch (const varnel::updater::UpdateError& e) {
        return e.what();
    }
    return "accepted";
}

}  // namespace

TEST(PackageChecks, ExecutableChoiceFollowsTheNameOrder) {
    varnel::test::TempDir dir;
    EXPECT_THROW(select_package_executable(dir.path(), "Other"), varnel::updater::UpdateError);
    try {
        select_package_executable(dir.path(), legacy_executable_name());
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "更新包中缺少主程序: " + app_executable_name() + " 或 " +
                                             legacy_executable_name());
    }
    varnel::test::write_file(dir / legacy_executable_name(), "x");
    EXPECT_EQ(select_package_executable(dir.path(), app_executable_name()),
              legacy_executable_name());
    varnel::test::write_file(dir / "Renamed", "x");
    EXPECT_EQ(select_package_executable(dir.path(), "Renamed"), "Renamed");
    varnel::test::write_file(dir / app_executable_name(), "x");
    EXPECT_EQ(select_package_executable(dir.path(), "Renamed"), app_executable_name());
}

TEST(PackageChecks, EachIncompletePackageOrFolderMixUpIsRefusedWithItsText) {
    varnel::test::UpdateFolders f;
    f.make_installation();
    f.make_package();
    const auto exe = app_executable_name();
    EXPECT_EQ(refusal(f.package, f.install, exe), "accepted");
    EXPECT_EQ(refusal(f.package, f.package, exe), "更新源目录与安装目录不能互相包含");
    EXPECT_EQ(refusal(f.install / "_internal", f.install, exe), "更新源目录与安装目录不能互相包含");
    EXPECT_EQ(refusal(f.package, f.package / "_internal", exe), "更新源目录与安装目录不能互相包含");
    EXPECT_EQ(refusal(f.package, f.install / "config.json", exe), "更新源目录或安装目录无效");
    EXPECT_THROW(validate_paths(f.temp / "nowhere", f.install, exe), fs::filesystem_error);
    EXPECT_EQ(refusal(f.package, f.install, "Missing"), "更新包中缺少主程序: Missing");

    fs::create_directories(f.temp / "empty" / "sub");
    EXPECT_EQ(refusal(f.temp / "empty", f.install, exe), "更新包中没有文件");

    fs::remove(f.package / "_internal" / "updater" / updater_executable_name());
    EXPECT_EQ(refusal(f.package, f.install, exe),
              "更新包中缺少独立更新器 " + updater_executable_name());
    fs::remove_all(f.package / "_internal");
    EXPECT_EQ(refusal(f.package, f.install, exe), "更新包中缺少完整的 _internal 运行库");
}
