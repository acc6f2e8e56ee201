#include "windows_program.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "account/token_manager.h"
#include "selfupdate/package_unpack.h"
#include "varnel/version.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace varnel::test {

const std::string kWindowsTitle = std::string("VarnelUpdater v") + varnel::kVersion;

namespace {

fs::path windows_package() {
    return windows_build_dir() / "package" /
           (std::string("VarnelUpdater-") + varnel::kVersion + ".zip");
}

bool near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

// The header's navigation bar (ui/shell/navigation_bar.cpp): its colours and button widths.
constexpr std::uint32_t kNavBackground = 0x152630;
constexpr std::uint32_t kNavOutline = 0x293e4b;
constexpr int kNavWidths[] = {104, 138, 104, 72, 72};

}  // namespace

void WindowsProgram::SetUpTestSuite() { prefix_ = new WinePrefix(prefix_dir_ / "wine"); }

void WindowsProgram::TearDownTestSuite() {
    delete prefix_;
    prefix_ = nullptr;
}

void WindowsProgram::SetUp() {
    // The player's installation: the Windows package as released.
    ASSERT_TRUE(selfupdate::extract_package(windows_package(), dir / "unpacked"));
    fs::rename(dir / "unpacked" / "VarnelUpdater", install);
    fs::remove_all(prefix_->roaming_folder() / "VarnelVIP");
}

void WindowsProgram::TearDown() { prefix_->end_all(); }

void WindowsProgram::sign_in_before() {
    account::TokenManager store(prefix_->roaming_folder() / "VarnelVIP");
    ASSERT_TRUE(store.save_token(service.issue_token()));
}

std::unique_ptr<ChildProcess> WindowsProgram::start(std::vector<std::string> args,
                                                    const fs::path& ca_file) {
    return prefix_->start(
        install / "VarnelUpdater.exe", args,
        {{"DISPLAY", x.display()},
         {"VARNELUPDATER_SERVICE_URL", service.base_url()},
         {"VARNELUPDATER_CA_FILE", windows_path(ca_file.empty() ? service.ca_file() : ca_file)}},
        dir / "output.txt");
}

std::string WindowsProgram::log_text() { return read_file_or_empty(install / "logs" / "app.log"); }

bool WindowsProgram::log_shows(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return log_text().find(text) != std::string::npos; }, timeout);
}

XSession::Window WindowsProgram::main_window(ChildProcess& p) {
    std::optional<XSession::Window> w;
    EXPECT_TRUE(
        wait_until([&] { return (w = x.window_named(p.pid(), kWindowsTitle)).has_value(); }, 60s))
        << "no main window; output:\n"
        << read_file_or_empty(dir / "output.txt") << log_text();
    return w.value_or(0);
}

XSession::Window WindowsProgram::icon() {
    std::vector<XSession::Window> icons;
    EXPECT_TRUE(wait_until([&] { return !(icons = x.tray_icons()).empty(); }, 30s))
        << "no icon in the tray";
    return icons.empty() ? 0 : icons.front();
}

void WindowsProgram::tray_menu(ChildProcess& p, XSession::Window tray, int index) {
    const int entries = 3;
    auto before = x.visible_windows(p.pid());
    std::optional<XSession::Window> menu;
    auto menu_shown = [&] {
        for (auto w : x.visible_windows(p.pid()))
            if (std::find(before.begin(), before.end(), w) == before.end() && x.name(w).empty())
                menu = w;
        return menu.has_value();
    };
    // Wine closes a popup menu when a window of the program is activated meanwhile (just after
    // the window came back, say): a menu that did not stay open is opened again, as a user
    // would.
    for (int attempt = 0; attempt < 3 && !menu; ++attempt) {
        x.click(tray, 3);
        if (!wait_until(menu_shown, 5s)) continue;
        std::this_thread::sleep_for(300ms);
        const auto shown = x.visible_windows(p.pid());
        if (std::find(shown.begin(), shown.end(), *menu) == shown.end()) menu.reset();
    }
    ASSERT_TRUE(menu.has_value()) << "no tray menu";
    // The menu's place on the screen, then a click in the middle of the entry.
    std::map<std::string, int> g;
    std::istringstream shell(run_command(
        "DISPLAY=" + x.display() + " xdotool getwindowgeometry --shell " + std::to_string(*menu)));
    for (std::string line; std::getline(shell, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    ASSERT_GT(g["HEIGHT"], 0) << "no geometry of the tray menu";
    run_command(
        "DISPLAY=" + x.display() + " xdotool mousemove " + std::to_string(g["X"] + g["WIDTH"] / 2) +
        " " + std::to_string(g["Y"] + g["HEIGHT"] * (2 * index + 1) / (2 * entries)) + " click 1");
}

void WindowsProgram::screenshot(XSession::Window w, const std::string& name) {
    const fs::path folder = windows_build_dir() / "screenshots";
    fs::create_directories(folder);
    int code = 1;
    run_command("DISPLAY=" + x.display() + " import -window " + std::to_string(w) + " '" +
                    (folder / name).string() + "'",
                &code);
    EXPECT_EQ(code, 0) << "no screenshot " << name;
}

int WindowsProgram::nav_left(const XSession::Rect& r) {
    const auto row = x.capture({r.x + 150, r.y + 10 + 22, 350, 1});
    for (std::size_t i = 0; i < row.size(); ++i)
        if (near(row[i], kNavOutline, 3) || near(row[i], kNavBackground, 3))
            return r.x + 150 + static_cast<int>(i);
    return 0;
}

std::pair<int, int> WindowsProgram::nav_button(const XSession::Rect& r, int left,
                                               std::size_t index) {
    int start = left + 4;
    for (std::size_t k = 0; k < index; ++k) start += kNavWidths[k] + 1;
    return {start + kNavWidths[index] / 2, r.y + 10 + 22};
}

fs::path WindowsProgram::drive_c() { return prefix_->folder() / "drive_c"; }

std::string WindowsProgram::c_path(const fs::path& under_drive_c) {
    std::string out = "C:\\" + fs::relative(under_drive_c, drive_c()).string();
    for (auto& c : out)
        if (c == '/') c = '\\';
    return out;
}

}  // namespace varnel::test
