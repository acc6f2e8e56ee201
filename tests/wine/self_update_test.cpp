// A whole self-update of the Windows program under Wine: an installation unpacked from this
// version's Windows package finds the next version on the stand-in service, downloads its
// Windows package, hands it to the Windows updater and quits; the updater replaces the program
// and `_internal` and starts the new version, which finds nothing newer.

#include <gtest/gtest.h>

#include <filesystem>

#include <fmt/format.h>

#include "selfupdate/package_unpack.h"
#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/wine_prefix.h"
#include "support/x_session.h"
#include "varnel/version.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::test::read_file;
using varnel::test::read_file_or_empty;
using varnel::test::wait_until;
using varnel::test::windows_path;

namespace {

const std::string kNextVersion = "2.8.0";

fs::path package(const fs::path& build, const std::string& version) {
    return build / "package" / ("VarnelUpdater-" + version + ".zip");
}

std::string files_in(const fs::path& folder) {
    std::string out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        out += fs::relative(e.path(), folder).generic_string() + "\n" + read_file(e.path());
    }
    return out;
}

TEST(WindowsSelfUpdate, InstalledWindowsPackageUpdatesItselfToTheNextOne) {
    const fs::path build = varnel::test::windows_build_dir();
    const fs::path next_zip = package(build / "next-version", kNextVersion);
    varnel::test::TempDir dir;
    const fs::path install = dir / "VarnelUpdater";
    ASSERT_TRUE(varnel::selfupdate::extract_package(package(build, varnel::kVersion), dir / "old"));
    ASSERT_TRUE(varnel::selfupdate::extract_package(next_zip, dir / "next"));
    fs::rename(dir / "old" / "VarnelUpdater", install);
    varnel::test::write_file(install / "Varnel_Backups" / "20260101_000000" / "Corvane.lua",
                             "Corvane = {}\n");

    varnel::test::WinePrefix prefix(dir / "wine");
    varnel::test::XSession x(true);
    varnel::test::StandInService service(
        json{{"program", {{"version", kNextVersion}, {"package_file", next_zip.string()}}}});
    auto old_version = prefix.start(install / "VarnelUpdater.exe", {},
                                    {{"DISPLAY", x.display()},
                                     {"VARNELUPDATER_SERVICE_URL", service.base_url()},
                                     {"VARNELUPDATER_CA_FILE", windows_path(service.ca_file())}},
                                    dir / "old.out");
    const fs::path area = prefix.local_folder() / "VarnelUpdater";
    EXPECT_EQ(old_version->wait(120s), 0)
        << read_file_or_empty(install / "logs" / "app.log") << files_in(area / "logs");

    // The restarted program is not our child: it is found by its window's title.
    const std::string title = "VarnelUpdater v" + kNextVersion;
    bool shown = wait_until(
        [&] {
            int found = 1;
            auto out = varnel::test::run_command(
                fmt::format("DISPLAY={} timeout 5 xdotool search --onlyvisible --name '{}' "
                            "2>/dev/null",
                            x.display(), title),
                &found);
            return found == 0 && !out.empty();
        },
        120s);
    EXPECT_TRUE(shown) << "no window titled " << title << "\n"
                       << read_file_or_empty(install / "logs" / "app.log")
                       << files_in(area / "logs");
    EXPECT_TRUE(wait_until(
        [&] {
            auto log = read_file_or_empty(install / "logs" / "app.log");
            return log.find("没有可用更新，执行下一步操作...") != std::string::npos;
        },
        60s))
        << read_file_or_empty(install / "logs" / "app.log");

    EXPECT_TRUE(read_file(install / "VarnelUpdater.exe") ==
                read_file(dir / "next" / "VarnelUpdater" / "VarnelUpdater.exe"))
        << "the installed program is not the next version's";
    EXPECT_TRUE(
        read_file(install / "_internal" / "updater" / "updater.exe") ==
        read_file(dir / "next" / "VarnelUpdater" / "_internal" / "updater" / "updater.exe"));
    EXPECT_EQ(read_file(install / "Varnel_Backups" / "20260101_000000" / "Corvane.lua"),
              "Corvane = {}\n");
    const std::string log = files_in(area / "logs");
    EXPECT_NE(log.find("[INFO] 更新安装完成"), std::string::npos) << log;
    EXPECT_NE(log.find("[INFO] 更新器进程退出，退出码=0"), std::string::npos) << log;
    int downloads = 0;
    for (const auto& r : service.requests())
        downloads += r["path"].get<std::string>().starts_with("/files/");
    EXPECT_EQ(downloads, 1);
    prefix.end_all();
}

}  // namespace
