// The release ZIP of the real tray program: its layout, and that the packaged programs start.
#include <gtest/gtest.h>

#include <chrono>

#include "selfupdate/handover_routines.h"
#include "selfupdate/package_unpack.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ReleasePackage, HoldsTheProgramBesideItsRuntimeAndBothStart) {
    varnel::test::TempDir dir;
    ASSERT_GT(varnel::selfupdate::extract_package(VARNEL_RELEASE_ZIP, dir / "unpacked"), 0u);
    std::vector<std::string> top;
    for (const auto& e : fs::directory_iterator(dir / "unpacked")) {
        top.push_back(e.path().filename().string());
    }
    EXPECT_EQ(top, std::vector<std::string>{"VarnelUpdater"});
    const fs::path app = dir / "unpacked" / "VarnelUpdater";
    const fs::path program = app / varnel::selfupdate::app_executable_name();
    const fs::path updater =
        app / "_internal" / "updater" / varnel::selfupdate::updater_executable_name();
    EXPECT_TRUE(fs::is_regular_file(app / "_internal" / "icon" / "icon.ico"));
    ASSERT_TRUE(fs::is_regular_file(program));
    ASSERT_TRUE(fs::is_regular_file(updater));

    // The build check: the packaged program initialises and exits at once.
    varnel::test::ChildProcess smoke(program, {"--build-smoke-test"}, {}, dir / "smoke.out");
    EXPECT_EQ(smoke.wait(30s), 0);
    // The packaged updater runs and refuses an empty command line with its usage.
    varnel::test::ChildProcess usage(updater, {}, {}, dir / "usage.out");
    EXPECT_EQ(usage.wait(30s), 2);
}
