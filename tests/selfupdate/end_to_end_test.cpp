// A whole self-update on this system: an installation of this version, unpacked from its
// release ZIP, finds the next version on the stand-in service, downloads it, hands it to the
// updater program and quits; the updater replaces the program and `_internal`, starts the new
// version and removes the package. Everything runs as real processes. The package arrives
// slowly, so that the old version's progress card is seen on the screen as it fills.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include <fmt/format.h>

#include "app/process_matching.h"
#include "app/settings.h"
#include "overview/image_codec.h"
#include "platform/process.h"
#include "selfupdate/handover_routines.h"
#include "selfupdate/package_unpack.h"
#include "support/child_process.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/x_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::selfupdate::app_executable_name;
using varnel::selfupdate::legacy_executable_name;
using varnel::test::read_file;
using varnel::test::wait_until;
using varnel::test::write_file;

namespace {

// Relative path -> size and hash of the bytes of every file below `root` (except the tray
// program's own log, which every run appends to).
std::map<std::string, std::string> files_below(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        auto rel = fs::relative(e.path(), root).generic_string();
        if (!e.is_regular_file() || rel == "logs/app.log") continue;
        std::string bytes = read_file(e.path());
        out[rel] =
            fmt::format("{} bytes, hash {:x}", bytes.size(), std::hash<std::string>{}(bytes));
    }
    return out;
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SelfUpdateEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        // Its own X server: the programs' windows must not take the focus from other tests.
        x = std::make_unique<varnel::test::XSession>(false);
        ASSERT_EQ(varnel::selfupdate::extract_package(VARNEL_CURRENT_PACKAGE, temp / "installed"),
                  varnel::selfupdate::extract_package(VARNEL_NEXT_PACKAGE, temp / "next"));
        fs::rename(temp / "installed" / "VarnelUpdater", install);
        // What the player has beside the program.
        // The settings as the program itself writes them, so its own start leaves them as they are.
        write_file(install / "config.json",
                   varnel::settings::dump_config(varnel::settings::default_record()));
        write_file(install / "logs" / "app.log", "2026-01-01 00:00:00 - INFO - earlier run\n");
        write_file(install / "Varnel_Backups" / "20260101_000000" / "Corvane.lua",
                   "Corvane = {}\n");
        fs::create_directories(temp / "local");
        fs::create_directories(temp / "tmp");
        user_files = {read_file(install / "config.json"),
                      read_file(install / "Varnel_Backups" / "20260101_000000" / "Corvane.lua")};
    }

    void TearDown() override {
        // The restarted program keeps running (it waits for the sign-in); end it.
        for (const auto& p : varnel::find_matching_processes(install / app_executable_name())) {
            std::error_code ec;
            varnel::platform::kill_process(p.pid, ec);
            varnel::platform::wait_for_exit(p.pid, 5s);
        }
    }

    // The player's per-user folders all inside the test's folder.
    std::map<std::string, std::string> environment(const varnel::test::StandInService& service) {
        return {
            {"VARNELUPDATER_SERVICE_URL", service.base_url()},
            {"VARNELUPDATER_CA_FILE", service.ca_file().string()},
            {"LOCALAPPDATA", (temp / "local").string()},
            {"APPDATA", (temp / "roaming").string()},
            {"HOME", (temp / "home").string()},
            {"XDG_CONFIG_HOME", (temp / "home" / ".config").string()},
            {"XDG_CACHE_HOME", (temp / "home" / ".cache").string()},
            {"XDG_DATA_HOME", (temp / "home" / ".local" / "share").string()},
            {"TMPDIR", (temp / "tmp").string()},
            {"DISPLAY", x->display()},
            {"WAYLAND_DISPLAY", ""},
        };
    }

    std::optional<varnel::platform::ProcessId> new_instance() {
        auto found = varnel::find_matching_processes(install / app_executable_name());
        if (found.empty()) return std::nullopt;
        return found.front().pid;
    }

    // Starts the installed program as the player would and waits for the new version to report
    // that it has checked and found nothing newer.
    void run_update(const std::string& start_name) {
        varnel::test::StandInService service(
            json{{"program",
                  {{"version", VARNEL_NEXT_VERSION}, {"package_file", VARNEL_NEXT_PACKAGE}}}});
        // About 27 MB in 64 KiB blocks, 8 ms apart: the card is up for a few seconds.
        service.inject_fault({{"path_prefix", "/files/"}, {"block_delay_ms", 8}});
        varnel::test::ChildProcess old_version(install / start_name, {}, environment(service),
                                               temp / "old.out");
        watch_card(old_version);
        EXPECT_EQ(old_version.wait(60s), 0) << read_file(temp / "old.out");
        const std::string old_log = read_file(install / "logs" / "app.log");
        for (const std::string status :
             {"更新状态: 发现新版本: " VARNEL_NEXT_VERSION,
              "更新状态: 开始下载更新v" VARNEL_NEXT_VERSION, "更新状态: 正在解压更新文件...",
              "更新状态: 解压完成，准备安装...",
              "更新状态: 更新文件已准备完成，安装预计需要10秒，请耐心等待..."})
            EXPECT_NE(old_log.find(status), std::string::npos) << status;

        // The restarted program runs from the installation, checks, finds nothing newer (the
        // old version found an update here, so this is the new one) and shows its version.
        bool checked = wait_until(
            [&] {
                return new_instance() &&
                       read_file(install / "logs" / "app.log")
                               .find("没有可用更新，执行下一步操作...") != std::string::npos;
            },
            60s);
        ASSERT_TRUE(checked) << read_file(install / "logs" / "app.log") << updater_logs();
        // A search that meets a window closing meanwhile fails with an X error; search again.
        bool shown = wait_until(
            [&] {
                auto pid = new_instance();
                if (!pid) return false;
                int found = 1;
                std::string window = varnel::test::run_command(
                    fmt::format("DISPLAY={} timeout 5 xdotool search --onlyvisible --pid {} "
                                "--name 'VarnelUpdater v{}' 2>/dev/null",
                                x->display(), *pid, VARNEL_NEXT_VERSION),
                    &found);
                return found == 0 && !window.empty();
            },
            20s);
        EXPECT_TRUE(shown) << "no window titled with the new version";

        // Only the check list and one package download reached the service per version.
        int downloads = 0;
        for (const auto& r : service.requests()) {
            downloads += r["path"].get<std::string>().starts_with("/files/");
        }
        EXPECT_EQ(downloads, 1);
    }

    // While the old version downloads: its window shows the card, whose bar (the accent colour)
    // grows from empty towards full.
    void watch_card(varnel::test::ChildProcess& old_version) {
        const std::string title = std::string("VarnelUpdater v" VARNEL_CURRENT_VERSION);
        std::vector<int> accent;
        std::vector<std::uint32_t> first, last;
        varnel::test::XSession::Rect r;
        wait_until(
            [&] {
                if (!old_version.running()) return true;
                auto w = x->window_named(old_version.pid(), title);
                if (!w) return false;
                r = x->geometry(*w);
                auto pixels = x->capture(r);
                int n = 0;
                for (auto p : pixels) n += near_accent(p);
                if (accent.empty()) first = pixels;
                if (accent.empty() || n != accent.back()) accent.push_back(n);
                last = std::move(pixels);
                return false;
            },
            60s);
        ASSERT_GE(accent.size(), 3u) << "the card was not seen filling";
        // The bar alone is about 700 x 10 px; the changing percentage is far smaller.
        EXPECT_GT(*std::max_element(accent.begin(), accent.end()) - accent.front(), 3000)
            << ::testing::PrintToString(accent);
        save_shot("end-to-end-card-start", r, first);
        save_shot("end-to-end-card-late", r, last);
    }
    static bool near_accent(std::uint32_t p) {
        const int r = static_cast<int>(p >> 16 & 0xff), g = static_cast<int>(p >> 8 & 0xff),
                  b = static_cast<int>(p & 0xff);
        return std::abs(r - 0x20) < 24 && std::abs(g - 0xc8) < 24 && std::abs(b - 0xe8) < 24;
    }
    static void save_shot(const std::string& name, const varnel::test::XSession::Rect& r,
                          const std::vector<std::uint32_t>& pixels) {
        const char* folder = std::getenv("VARNEL_TEST_SHOTS");
        if (!folder || pixels.size() != static_cast<std::size_t>(r.width * r.height)) return;
        varnel::overview::RgbaImage image{r.width, r.height, {}};
        for (auto p : pixels)
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(p >> 16),
                                                     static_cast<std::uint8_t>(p >> 8),
                                                     static_cast<std::uint8_t>(p), 255});
        fs::create_directories(folder);
        write_file(fs::path(folder) / (name + ".png"), varnel::overview::encode_png(image));
    }

    std::string updater_logs() {
        std::string out;
        for (const auto& name : names_in(temp / "local" / "VarnelUpdater" / "logs")) {
            out += read_file(temp / "local" / "VarnelUpdater" / "logs" / name);
        }
        return out;
    }

    void expect_installed_next_version() {
        EXPECT_TRUE(read_file(install / app_executable_name()) ==
                    read_file(temp / "next" / "VarnelUpdater" / app_executable_name()))
            << "the installed program is not the next version's";
        EXPECT_EQ(files_below(install / "_internal"),
                  files_below(temp / "next" / "VarnelUpdater" / "_internal"));
        EXPECT_EQ(read_file(install / "config.json"), user_files[0]);
        EXPECT_EQ(read_file(install / "Varnel_Backups" / "20260101_000000" / "Corvane.lua"),
                  user_files[1]);
        EXPECT_TRUE(read_file(install / "logs" / "app.log")
                        .starts_with("2026-01-01 00:00:00 - INFO - earlier run\n"));
        // No transaction folder is left, and the unpacked package is gone.
        for (const auto& name : names_in(install)) {
            EXPECT_FALSE(name.starts_with(".")) << name;
            EXPECT_NE(name, legacy_executable_name());
        }
        for (const auto& name : names_in(temp / "tmp")) {
            EXPECT_FALSE(name.starts_with("VarnelUpdater_update_")) << name;
        }
        const std::string log = updater_logs();
        EXPECT_NE(log.find("[INFO] 更新安装完成"), std::string::npos) << log;
        EXPECT_NE(log.find("[INFO] 更新器进程退出，退出码=0"), std::string::npos) << log;
        // The updater ran from its private launch copy, never from the installation.
        EXPECT_TRUE(std::regex_search(
            log, std::regex("独立更新器运行环境: executable=" + (temp / "local").string() +
                            "/VarnelUpdater/updater-runtime/[0-9_]+[0-9a-f]{32}/updater")))
            << log;
        // That copy removes itself with its folder as it ends (Linux has no deletion at the
        // next start).
        EXPECT_TRUE(wait_until(
            [&] { return names_in(temp / "local" / "VarnelUpdater" / "updater-runtime").empty(); },
            10s))
            << ::testing::PrintToString(
                   names_in(temp / "local" / "VarnelUpdater" / "updater-runtime"));
    }

    std::unique_ptr<varnel::test::XSession> x;
    varnel::test::TempDir temp;
    fs::path install = temp / "VarnelUpdater";
    std::vector<std::string> user_files;
};

}  // namespace

TEST_F(SelfUpdateEndToEnd, InstalledVersionUpdatesItselfToTheNextOne) {
    run_update(app_executable_name());
    expect_installed_next_version();
}

TEST_F(SelfUpdateEndToEnd, InstallationUnderTheFormerNameEndsWithOnlyTheNewName) {
    fs::rename(install / app_executable_name(), install / legacy_executable_name());
    run_update(legacy_executable_name());
    expect_installed_next_version();
    EXPECT_FALSE(fs::exists(install / legacy_executable_name()));
}

// The package lacks its own updater program: the installed one is launched, refuses the package
// before touching anything, tells the player in a dialog, and nothing is restarted.
TEST_F(SelfUpdateEndToEnd, PackageWithoutItsUpdaterIsRefusedAndTheInstallationStaysAsItWas) {
    fs::remove(temp / "next" / "VarnelUpdater" / "_internal" / "updater" /
               varnel::selfupdate::updater_executable_name());
    const auto before = files_below(install);
    varnel::test::StandInService service(
        json{{"program",
              {{"version", VARNEL_NEXT_VERSION},
               {"source_dir", (temp / "next" / "VarnelUpdater").string()},
               {"zip_root", "VarnelUpdater"}}}});
    varnel::test::ChildProcess old_version(install / app_executable_name(), {},
                                           environment(service), temp / "old.out");
    EXPECT_EQ(old_version.wait(60s), 0) << read_file(temp / "old.out");

    // The launched copy waits in its error dialog until the player answers it.
    std::optional<varnel::platform::ProcessId> updater;
    ASSERT_TRUE(wait_until(
        [&] {
            const fs::path runtime = temp / "local" / "VarnelUpdater" / "updater-runtime";
            for (const auto& launch : names_in(runtime)) {
                auto found = varnel::find_matching_processes(
                    runtime / launch / varnel::selfupdate::updater_executable_name());
                if (!found.empty()) updater = found.front().pid;
            }
            return updater.has_value();
        },
        20s))
        << updater_logs();
    std::string dialog = varnel::test::run_command(
        fmt::format("for i in $(seq 100); do z=$(pgrep -P {} zenity) && break; sleep 0.1; done; "
                    "DISPLAY={} timeout 20 xdotool search --sync --onlyvisible --pid \"$z\" --name "
                    "'VarnelUpdater 更新失败' | head -n1",
                    *updater, x->display()));
    ASSERT_FALSE(dialog.empty()) << updater_logs();
    varnel::test::run_command("DISPLAY=" + x->display() + " xdotool windowclose " + dialog);
    ASSERT_TRUE(wait_until(
        [&] { return updater_logs().find("更新器进程退出，退出码=1") != std::string::npos; }, 20s))
        << updater_logs();
    EXPECT_NE(updater_logs().find("更新包中缺少独立更新器 " +
                                  varnel::selfupdate::updater_executable_name()),
              std::string::npos)
        << updater_logs();
    EXPECT_EQ(files_below(install), before);
    EXPECT_FALSE(new_instance()) << "nothing is restarted after a refused update";
}
