#include "support/program_session.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "account/token_manager.h"
#include "overview/image_codec.h"
#include "platform/text.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace varnel::test {

fs::path install_program_copy(const fs::path& folder, const std::string& exe_name,
                              const fs::path& built) {
    const fs::path program = binary_dir() / "program";
    const fs::path source = built.empty() ? program / "VarnelUpdater" : built;
    fs::create_directories(folder / "_internal" / "icon");
    std::error_code ec;
    fs::create_hard_link(source, folder / exe_name, ec);
    if (ec) fs::copy_file(source, folder / exe_name);
    fs::copy_file(program / "_internal" / "icon" / "icon.ico",
                  folder / "_internal" / "icon" / "icon.ico", fs::copy_options::skip_existing);
    // The program's own font, as installed beside it (linked: the files never change).
    for (const auto& font : fs::directory_iterator(program / "_internal" / "fonts", ec)) {
        const fs::path to = folder / "_internal" / "fonts" / font.path().filename();
        fs::create_directories(to.parent_path());
        if (fs::exists(to)) continue;
        std::error_code link_ec;
        fs::create_hard_link(font.path(), to, link_ec);
        if (link_ec) fs::copy_file(font.path(), to);
    }
    return folder / exe_name;
}

std::string program_log(const fs::path& folder) {
    std::ifstream in(folder / "logs" / "app.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> program_env(const StandInService& service,
                                               const fs::path& user_folder) {
    return {{"VARNELUPDATER_SERVICE_URL", service.base_url()},
            {"VARNELUPDATER_CA_FILE", service.ca_file().string()},
            {"APPDATA", (user_folder / "roaming").string()},
            {"LOCALAPPDATA", (user_folder / "local").string()}};
}

bool store_accepted_token(StandInService& service, const fs::path& user_folder) {
    account::TokenManager store(user_folder / "roaming" / "VarnelVIP");
    return store.save_token(service.issue_token());
}

bool colour_near(std::uint32_t a, std::uint32_t b, int tolerance) {
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
        if (d > tolerance || d < -tolerance) return false;
    }
    return true;
}

ProgramSession::ProgramSession(bool with_tray, bool with_window_manager, Build build)
    : x(with_tray, with_window_manager),
      service_(std::make_unique<StandInService>()),
      build_(build) {
    fs::create_directories(probe_folder());
}

ProgramSession::~ProgramSession() {
    for (long pid : adopted_) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

fs::path ProgramSession::built_program() const {
    if (build_ == Build::probed) return binary_dir() / "program-probed" / "VarnelUpdaterProbed";
    return binary_dir() / "program" / "VarnelUpdater";
}

const fs::path& ProgramSession::program() {
    if (program_.empty()) program_ = install_program_copy(app(), "VarnelUpdater", built_program());
    return program_;
}

void ProgramSession::sign_in_before() { ASSERT_TRUE(store_accepted_token(service(), user())); }

std::unique_ptr<ChildProcess> ProgramSession::start(std::vector<std::string> args,
                                                    const std::map<std::string, std::string>& env) {
    return start_copy(program(), std::move(args), env);
}

std::unique_ptr<ChildProcess> ProgramSession::start_copy(
    const fs::path& exe, std::vector<std::string> args,
    const std::map<std::string, std::string>& env) {
    auto full = x.env();
    full.merge(program_env(service(), user()));
    if (build_ == Build::probed)
        full["VARNEL_TEST_PROBE_DIR"] = platform::path_text(probe_folder());
    for (const auto& [k, v] : env) full[k] = v;
    return std::make_unique<ChildProcess>(exe, args, full, dir / "output.txt");
}

XSession::Window ProgramSession::main_window(ChildProcess& p) {
    std::optional<XSession::Window> w;
    EXPECT_TRUE(wait_until(
        [&] { return (w = x.window_named(p.pid(), kMainWindowTitle)).has_value(); }, 15s))
        << "no main window; output:\n"
        << output();
    return w.value_or(0);
}

XSession::Window ProgramSession::tray_icon(ChildProcess& p) {
    std::optional<XSession::Window> w;
    EXPECT_TRUE(wait_until([&] { return (w = x.tray_icon(p.pid())).has_value(); }, 15s))
        << "no tray icon; output:\n"
        << output();
    return w.value_or(0);
}

void ProgramSession::tray_menu(XSession::Window tray, int index) {
    x.click(tray, 3);
    std::string keys;
    for (int i = 0; i <= index; ++i) keys += "Down ";
    std::this_thread::sleep_for(300ms);
    x.keys(keys + "Return");
}

std::optional<long> ProgramSession::restarted_instance(long old_pid,
                                                       std::chrono::milliseconds timeout) {
    std::optional<long> found;
    wait_until(
        [&] {
            const std::string xdotool = "DISPLAY=" + x.display() + " xdotool ";
            std::istringstream windows(run_command(xdotool + "search --onlyvisible --name '" +
                                                   kMainWindowTitle + "' 2>/dev/null"));
            for (std::string w; windows >> w;) {
                const std::string pid = run_command(xdotool + "getwindowpid " + w + " 2>/dev/null");
                if (!pid.empty() && std::stol(pid) != old_pid) found = std::stol(pid);
            }
            return found.has_value();
        },
        timeout);
    if (found) adopted_.push_back(*found);
    return found;
}

bool ProgramSession::scan_pending_login(std::chrono::milliseconds timeout) {
    std::string state;
    if (!wait_until(
            [&] {
                const auto logins = service().control("state")["logins"];
                if (!logins.empty()) state = logins[0]["state"];
                return !state.empty();
            },
            timeout))
        return false;
    service().scan(state);
    return true;
}

bool ProgramSession::wait_for_log(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return log().find(text) != std::string::npos; }, timeout);
}

std::string ProgramSession::output() const {
    std::ifstream in(dir / "output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void ProgramSession::screenshot(const std::string& name, const XSession::Rect& area) {
    const char* folder = std::getenv("VARNEL_TEST_SHOTS");
    if (!folder || area.width <= 0 || area.height <= 0) return;
    const auto pixels = x.capture(area);
    overview::RgbaImage image;
    image.width = area.width;
    image.height = area.height;
    image.pixels.reserve(pixels.size() * 4);
    for (std::uint32_t p : pixels) {
        image.pixels.push_back(static_cast<std::uint8_t>(p >> 16));
        image.pixels.push_back(static_cast<std::uint8_t>(p >> 8));
        image.pixels.push_back(static_cast<std::uint8_t>(p));
        image.pixels.push_back(0xff);
    }
    write_file(platform::path_from_utf8(folder) / (name + ".png"), overview::encode_png(image));
}

}  // namespace varnel::test
