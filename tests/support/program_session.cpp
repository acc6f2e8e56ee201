#include "support/program_session.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <thread>

#include "account/token_manager.h"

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

ProgramSession::ProgramSession(bool with_tray, bool with_window_manager)
    : x(with_tray, with_window_manager), service_(std::make_unique<StandInService>()) {}

const fs::path& ProgramSession::program() {
    if (program_.empty()) program_ = install_program_copy(app());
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

bool ProgramSession::wait_for_log(const std::string& text, std::chrono::milliseconds timeout) {
    return wait_until([&] { return log().find(text) != std::string::npos; }, timeout);
}

std::string ProgramSession::output() const {
    std::ifstream in(dir / "output.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace varnel::test
