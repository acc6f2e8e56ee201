#include "support/wine_prefix.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace varnel::test {

namespace {

const fs::path kWine = "/usr/bin/wine";

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

std::string windows_path(const fs::path& path) {
    std::string out = "Z:" + fs::absolute(path).lexically_normal().string();
    for (auto& c : out)
        if (c == '/') c = '\\';
    return out;
}

fs::path windows_build_dir() {
    const char* dir = std::getenv("VARNEL_WINDOWS_BUILD_DIR");
    if (!dir || !*dir || !fs::exists(fs::path(dir) / "CMakeCache.txt"))
        throw std::runtime_error("VARNEL_WINDOWS_BUILD_DIR does not name the Windows build");
    return dir;
}

WinePrefix::WinePrefix(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    // No display: the boot opens no windows, and a tray host present later is found then.
    auto boot_env = env();
    boot_env["DISPLAY"] = "";
    ChildProcess boot(kWine, {"wineboot", "--init"}, boot_env, folder_ / "boot.log");
    auto code = boot.wait(120s);
    if (code != 0) throw std::runtime_error("wineboot failed: " + read_file(folder_ / "boot.log"));
    // The Chinese interface font of Windows, and Chinese in the system's own menus, from the
    // CJK font of this machine.
    const std::string fonts = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\";
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"reg", "add", fonts + "FontSubstitutes", "/v", "Microsoft YaHei", "/t", "REG_SZ",
              "/d", "Noto Sans CJK SC", "/f"},
             {"reg", "add", fonts + "FontLink\\SystemLink", "/v", "Tahoma", "/t", "REG_MULTI_SZ",
              "/d", "NotoSansCJK-Regular.ttc,Noto Sans CJK SC", "/f"}}) {
        ChildProcess reg(kWine, args, boot_env, folder_ / "boot.log");
        if (reg.wait(60s) != 0)
            throw std::runtime_error("wine reg failed: " + read_file(folder_ / "boot.log"));
    }
    run_command("WINEPREFIX=" + quoted(folder_.string()) + " wineserver -w");
    for (const auto& e : fs::directory_iterator(folder_ / "drive_c" / "users")) {
        if (e.path().filename() != "Public" && fs::is_directory(e.path() / "AppData")) user_ = e;
    }
    if (user_.empty()) throw std::runtime_error("the Wine prefix has no user folder");
}

WinePrefix::~WinePrefix() { end_all(); }

std::map<std::string, std::string> WinePrefix::env() const {
    // mscoree and mshtml off: no dialog offers to download Mono or Gecko.
    return {{"WINEPREFIX", folder_.string()},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

fs::path WinePrefix::roaming_folder() const { return user_ / "AppData" / "Roaming"; }
fs::path WinePrefix::local_folder() const { return user_ / "AppData" / "Local"; }
fs::path WinePrefix::startup_folder() const {
    // Wine names it "StartUp"; Windows programs find it by any case, this machine by the name.
    const fs::path programs =
        roaming_folder() / "Microsoft" / "Windows" / "Start Menu" / "Programs";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(programs, ec)) {
        std::string name = e.path().filename().string();
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "startup") return e.path();
    }
    return programs / "StartUp";
}

std::unique_ptr<ChildProcess> WinePrefix::start(
    const fs::path& exe, const std::vector<std::string>& args,
    const std::map<std::string, std::string>& env_changes, const fs::path& output_file) const {
    auto env = this->env();
    for (const auto& [k, v] : env_changes) env[k] = v;
    std::vector<std::string> all{exe.string()};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(kWine, all, env, output_file);
}

void WinePrefix::end_all() const {
    run_command("WINEPREFIX=" + quoted(folder_.string()) + " wineserver -k 2>/dev/null; " +
                "WINEPREFIX=" + quoted(folder_.string()) + " wineserver -w 2>/dev/null");
}

}  // namespace varnel::test
