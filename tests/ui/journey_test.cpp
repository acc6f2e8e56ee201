// A new player's first day with the real tray program, end to end, as the player meets it: the
// program runs from an installation unpacked from its release package, on the scaled clock, on
// a private X server with the trayer tray host, against the stand-in service and the sample
// game installation, and the test only clicks and types through the X server and reads files,
// screen pixels and the log. Each step leaves a picture in build/tests/ui/journey/.

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "sample_install/sample_install.h"
#include "support/main_window_layout.h"
#include "support/program_session.h"

namespace fs = std::filesystem;
namespace layout = varnel::test::main_window;
using namespace std::chrono_literals;
using nlohmann::json;
using varnel::test::ChildProcess;
using varnel::test::colour_near;
using varnel::test::read_file;
using varnel::test::run_command;
using varnel::test::wait_until;
using varnel::test::XSession;

namespace {

// The 840 s update poll every 42 s. Faster would bring the 30 s sync repair pass (1.5 s here)
// below the sync's debounce and read (0.75 s + 0.2 s), and every repair would restart a pending
// sync before it ran.
constexpr double kScale = 20;
const std::string kNextTitle = "VarnelUpdater v" VARNEL_NEXT_VERSION;

// The theme's colours the steps look for.
constexpr std::uint32_t kBackground = 0x101c26;
enum Nav { kAddons, kSync, kBackups, kSettings, kHelp };

const std::vector<std::string> kAccounts = {"LISI", "ZHANGSAN#1", "ZHANGSAN#2"};
// Latin, so that xdotool types it into the overview's search as it is (it drops some CJK keys).
const std::string kNewCharacter = "Dawnrider";

fs::path shots_dir() {
    static const fs::path dir = [] {
        fs::path d = varnel::test::binary_dir() / "tests" / "ui" / "journey";
        fs::remove_all(d);
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// Processes whose executable lies below `folder` (the program, the updater and its copies).
std::vector<long> processes_below(const fs::path& folder) {
    std::vector<long> out;
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        const fs::path exe = fs::read_symlink(e.path() / "exe", ec);
        if (!ec && exe.string().rfind(prefix, 0) == 0) out.push_back(std::stol(name));
    }
    return out;
}

// Open files of any process that lie below `folder` (watchers, logs, pipes of a process left).
[[maybe_unused]] std::vector<std::string> open_files_below(const fs::path& folder) {
    std::vector<std::string> out;
    const std::string prefix = fs::weakly_canonical(folder).string() + "/";
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::stol(name) == ::getpid()) continue;
        std::error_code ec;
        for (const auto& fd : fs::directory_iterator(e.path() / "fd", ec)) {
            std::error_code ec2;
            const std::string target = fs::read_symlink(fd.path(), ec2).string();
            if (!ec2 && target.rfind(prefix, 0) == 0) out.push_back(name + ": " + target);
        }
    }
    return out;
}

// Every entry below `folder`, relative, sorted.
[[maybe_unused]] std::vector<std::string> entries_below(const fs::path& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        out.push_back(fs::relative(it->path(), folder).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

// A file's bytes, empty while it is missing or unreadable (the program may be writing it).
std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string toc_version(const fs::path& toc) {
    std::smatch m;
    const std::string text = bytes_of(toc);
    static const std::regex version(R"(## Version:\s*([0-9.]+))");
    return std::regex_search(text, m, version) ? m[1].str() : std::string();
}

class Journey : public ::testing::Test {
  protected:
    void SetUp() override {
        // The updater and the program it restarts are orphans of the old program: as the
        // subreaper this test becomes their parent, and can read the restarted one's exit code.
        ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        // The installation as the player unpacks it from the release package, with the program
        // built on the scaled clock in the place of the shipped one.
        int rc = 1;
        run_command(fmt::format("unzip -q -o '{}' -d '{}'", VARNEL_CURRENT_PACKAGE,
                                (s.dir / "unpacked").string()),
                    &rc);
        ASSERT_EQ(rc, 0);
        fs::rename(s.dir / "unpacked" / "VarnelUpdater", install);
        fs::remove(install / "VarnelUpdater");
        fs::copy_file(varnel::test::binary_dir() / "program-scaled" / "VarnelUpdaterScaled",
                      install / "VarnelUpdater");
        ASSERT_FALSE(fs::exists(install / "config.json")) << "the package carries settings";

        varnel::sample::SampleOptions options;
        options.flavours = {"retail", "classic"};
        game = varnel::sample::create_sample_install(s.dir / "game", options);
        for (const auto* folder : {"tmp", "home/.config", "home/.cache", "home/.local/share"})
            fs::create_directories(s.dir / folder);
        env = {{"VARNEL_TEST_TIME_SCALE", std::to_string(kScale)},
               {"HOME", (s.dir / "home").string()},
               {"XDG_CONFIG_HOME", (s.dir / "home" / ".config").string()},
               {"XDG_CACHE_HOME", (s.dir / "home" / ".cache").string()},
               {"XDG_DATA_HOME", (s.dir / "home" / ".local" / "share").string()},
               {"TMPDIR", (s.dir / "tmp").string()}};
    }

    void TearDown() override {
        for (long pid : processes_below(s.dir.path())) ::kill(static_cast<pid_t>(pid), SIGKILL);
        reap_orphans();
    }

    // Reaps the orphans handed to this test (the updater after it ended).
    void reap_orphans() {
        for (const auto& e : fs::directory_iterator("/proc")) {
            const std::string name = e.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = bytes_of(e.path() / "stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(stat.substr(close + 2));
            char state = 0;
            long parent = 0;
            rest >> state >> parent;
            if (state == 'Z' && parent == ::getpid() && !tracked.count(std::stol(name)))
                ::waitpid(static_cast<pid_t>(std::stol(name)), nullptr, WNOHANG);
        }
    }

    // ---- the screen ---------------------------------------------------------------------------

    void shot(const std::string& name, std::optional<XSession::Window> of = std::nullopt) {
        const auto r = s.x.geometry(of.value_or(window));
        const fs::path file = shots_dir() / (name + ".png");
        run_command(fmt::format("DISPLAY={} import -window root -crop {}x{}+{}+{} +repage '{}'",
                                s.x.display(), r.width, r.height, r.x, r.y, file.string()));
        EXPECT_TRUE(fs::exists(file)) << file;
    }

    // The pixels of a window-relative rectangle, row by row.
    std::vector<std::uint32_t> area(int x, int y, int width, int height) {
        return s.x.capture({r.x + x, r.y + y, width, height});
    }
    std::uint32_t at(int x, int y) { return s.x.pixel(r.x + x, r.y + y); }
    void click(int x, int y) {
        s.x.click_at(r.x + x, r.y + y);
        // Away from every widget, so that hover looks do not stay in the pictures.
        s.x.mouse_move(r.x + r.width / 2, r.y + r.height - 3);
    }
    void type(const std::string& text) {
        run_command(fmt::format("DISPLAY={} xdotool type --delay 15 -- '{}'", s.x.display(), text));
    }

    // The white area of the login view's web page (left, top, width, height), width 0 if none.
    std::array<int, 4> white_box() { return layout::white_box(s.x, r); }
    // The navigation bar's left edge (window-relative), 0 while the window shows no shell.
    int nav_left() { return layout::nav_left(s.x, r); }
    // Clicks the navigation button of `page` and waits until it shows as the selected one.
    void open_page(Nav page) {
        const int left = nav_left();
        ASSERT_GT(left, 0) << "no navigation bar";
        const int cx = layout::nav_centre(left, page);
        click(cx, 32);
        ASSERT_TRUE(
            wait_until([&] { return colour_near(at(cx, 10 + 4 + 6), layout::kNavSelected); }, 5s))
            << "page " << page << " did not open";
        std::this_thread::sleep_for(500ms);  // the page's first refresh
    }

    // Runs of pixels along a row (horizontal) or a column that `match`, as [first, last].
    template <typename Match>
    static std::vector<std::pair<int, int>> runs(const std::vector<std::uint32_t>& line,
                                                 Match match, int min_length = 1) {
        std::vector<std::pair<int, int>> out;
        int start = -1;
        for (int i = 0; i <= static_cast<int>(line.size()); ++i) {
            const bool in =
                i < static_cast<int>(line.size()) && match(line[static_cast<std::size_t>(i)]);
            if (in && start < 0) start = i;
            if (!in && start >= 0) {
                if (i - start >= min_length) out.push_back({start, i - 1});
                start = -1;
            }
        }
        return out;
    }

    // A message dialog of the program titled `title`: waits for it and answers with Enter (its
    // default button).
    void answer_dialog(long pid, const std::string& title, const std::string& picture) {
        std::optional<XSession::Window> d;
        ASSERT_TRUE(wait_until([&] { return (d = s.x.window_named(pid, title)).has_value(); }, 15s))
            << "no dialog " << title << "\n"
            << log();
        std::this_thread::sleep_for(300ms);
        shot(picture, *d);
        s.x.press_enter(*d);
        ASSERT_TRUE(wait_until([&] { return !s.x.window_named(pid, title).has_value(); }, 5s))
            << "the dialog " << title << " stayed";
    }

    // ---- the add-on page ----------------------------------------------------------------------

    // The top of the add-on table's header row (fill #1c303c), window-relative; 0 when not shown.
    int table_top() {
        const auto column = area(300, 100, 1, 200);
        for (std::size_t i = 0; i < column.size(); ++i)
            if (colour_near(column[i], 0x1c303c, 2)) return 100 + static_cast<int>(i);
        return 0;
    }
    // The middle of flavour row `row` (table order: forever, retail, classic, titan, ...).
    int row_middle(int top, int row) { return top + 40 + 1 + row * 49 + 24; }
    // Whether the version cell of add-on column `addon` (0 Corvane, 1 VarnelX, 2 Ostravel) in
    // `row` shows the green dot of an installed, current version.
    bool cell_green(int top, int row, int addon) {
        const auto cell = area(462 + addon * 121, row_middle(top, row) - 12, 100, 24);
        return std::any_of(cell.begin(), cell.end(), [](std::uint32_t p) {
            const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
            return green > 150 && green > red + 60 && green > blue + 30;
        });
    }
    // Types `folder` into the path field of `row` and presses Enter, as a player does.
    void enter_path(int top, int row, const fs::path& folder) {
        click(300, row_middle(top, row));
        std::this_thread::sleep_for(200ms);
        s.x.keys("ctrl+a BackSpace");
        type(folder.string());
        s.x.keys("Return");
    }

    // ---- the settings and sync pages -----------------------------------------------------------

    // The switches of the settings page from the top (start-up, then the automatic tasks), as
    // the rows they cover on the column through their left half: the track's teal when on,
    // the white knob when off.
    std::vector<std::pair<int, int>> switches() {
        const auto column = area(960, 150, 1, 400);
        auto found = runs(
            column, [](std::uint32_t p) { return colour_near(p, 0x278da5, 8) || p == 0xffffff; },
            10);
        for (auto& [a, b] : found) a += 150, b += 150;
        return found;
    }
    bool switch_on(const std::pair<int, int>& rows) {
        return colour_near(at(960, (rows.first + rows.second) / 2), 0x278da5, 8);
    }

    // The flavour tabs of the sync page: the first rows of #2b424f (the selector's outline)
    // below the page's heading, then the tabs' fills along a row just inside it.
    std::vector<std::pair<int, int>> flavour_tabs(int* row) {
        const auto column = area(120, 280, 1, 120);
        std::vector<std::pair<int, int>> tabs;
        for (std::size_t i = 0; i < column.size(); ++i)
            if (colour_near(column[i], 0x2b424f, 2)) {
                *row = 280 + static_cast<int>(i) + 6;
                tabs = runs(
                    area(0, *row, r.width, 1),
                    [](std::uint32_t p) {
                        return colour_near(p, 0x162731, 2) || colour_near(p, 0x315568, 2) ||
                               colour_near(p, 0x294655, 2) || colour_near(p, 0x3b6478, 2);
                    },
                    30);
                break;
            }
        return tabs;
    }

    // The account check boxes of the sync page's list, from the top, as the rows their left
    // outline covers (x 44), between the flavour tabs and the list's buttons.
    std::vector<std::pair<int, int>> account_boxes(int tab_row) {
        const int from = tab_row + 30;
        const auto column = area(44, from, 1, 250);
        auto found = runs(
            column,
            [](std::uint32_t p) {
                return !colour_near(p, 0x162731, 8) && !colour_near(p, 0x2b424f, 3) &&
                       !colour_near(p, 0x101c26, 3);
            },
            10);
        for (auto& [a, b] : found) a += from, b += from;
        return found;
    }
    bool ticked(const std::pair<int, int>& box) {
        return !colour_near(at(54, (box.first + box.second) / 2), 0x162731, 10);
    }
    // Whether the primary "开启同步" of the sync page's status panel shows (its teal fill).
    bool start_button_shown() { return colour_near(at(925, 200), 0x21c6e6, 40); }

    // ---- the overview window ------------------------------------------------------------------

    // The body rows of the overview's first table (团本进度, the lockouts) as screen rows
    // [first, last], found down the column x = 600 of window `w`: fills of 20 to 34 px in its
    // two alternating colours between the table's top outline and the gap below it. The empty
    // table's "没有符合筛选条件的角色" is such a run too; row_text tells them apart.
    std::vector<std::pair<int, int>> lockout_rows(const XSession::Rect& w) {
        const auto column = s.x.capture({w.x + 600, w.y + 110, 1, w.height - 110});
        std::size_t top = 0;
        while (top < column.size() && !colour_near(column[top], 0x2b424f, 2)) ++top;
        std::size_t bottom = top + 1;
        while (bottom < column.size() && !colour_near(column[bottom], kBackground, 2)) ++bottom;
        if (bottom >= column.size()) return {};
        const std::vector<std::uint32_t> table(column.begin() + static_cast<long>(top),
                                               column.begin() + static_cast<long>(bottom));
        std::vector<std::pair<int, int>> out;
        for (auto [a, b] : runs(
                 table,
                 [](std::uint32_t p) {
                     return colour_near(p, 0x162731, 2) || colour_near(p, 0x13232d, 2);
                 },
                 20))
            if (b - a + 1 <= 34)
                out.push_back(
                    {w.y + 110 + static_cast<int>(top) + a, w.y + 110 + static_cast<int>(top) + b});
        return out;
    }
    // Where the character's name lies in a row (pixels away from the row's own fill, right of
    // the class icon, left of the server column), so that rows can be matched whatever their
    // fill and icon.
    std::vector<bool> row_text(const XSession::Rect& w, std::pair<int, int> row) {
        const int height = row.second - row.first + 1;
        const auto strip = s.x.capture({w.x + 52, row.first, 100, height});
        const std::uint32_t fill = s.x.pixel(w.x + 600, row.first + height / 2);
        std::vector<bool> mask;
        for (auto p : strip) mask.push_back(!colour_near(p, fill, 40));
        return mask;
    }
    static bool same_text(const std::vector<bool>& a, const std::vector<bool>& b) {
        if (a.size() != b.size()) return false;
        std::size_t differ = 0, ink = 0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            differ += a[i] != b[i];
            ink += a[i] || b[i];
        }
        return ink > 20 && differ * 10 <= ink;
    }

    // ---- the files ----------------------------------------------------------------------------

    std::string log() const { return varnel::test::program_log(install); }
    json config() const {
        try {
            return json::parse(bytes_of(install / "config.json"));
        } catch (const std::exception&) {
            return json::object();
        }
    }
    fs::path addons(const std::string& flavour) const {
        return game.flavour_dir(flavour) / "Interface" / "AddOns";
    }
    fs::path saved(const std::string& account) const {
        return game.saved_variables("retail", account);
    }
    fs::path data_addon() const { return addons("retail") / "CorvaneDB"; }
    std::vector<std::string> snapshots() const {
        std::vector<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(install / "Varnel_Backups", ec))
            if (std::regex_match(e.path().filename().string(), std::regex(R"(\d{8}_\d{6})")))
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    varnel::test::ProgramSession s;
    fs::path install = s.dir / "VarnelUpdater";
    varnel::sample::SampleInstall game;
    std::map<std::string, std::string> env;
    std::set<long> tracked;
    XSession::Window window = 0;
    XSession::Rect r;
};

TEST_F(Journey, APlayersFirstDay) {
    // ---- First start, no settings: the update check finds nothing, the login view shows the
    // stand-in's page, the page's scan signs in, the shell opens.
    auto first = s.start_copy(install / "VarnelUpdater", {}, env);
    tracked.insert(first->pid());
    window = s.main_window(*first);
    ASSERT_NE(window, 0u);
    r = s.x.geometry(window);
    ASSERT_TRUE(wait_until(
        [&] { return log().find("没有可用更新，执行下一步操作...") != std::string::npos; }, 20s))
        << log();
    bool asked = false;
    for (const auto& request : s.service().requests())
        asked = asked || request.value("target", "") == "/addons/cms/api.archives/index?channel=24";
    EXPECT_TRUE(asked) << "the program list was not asked for";

    std::array<int, 4> box{};
    ASSERT_TRUE(wait_until(
        [&] {
            box = white_box();
            return box[2] == 360 && box[3] == 420;
        },
        20s))
        << "no login page: " << box[2] << "x" << box[3];
    // The stand-in's page has drawn its button ("模拟手机扫码", light grey in the white).
    std::vector<std::pair<int, int>> button;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto column = area(box[0] + box[2] / 2, box[1] + box[3] / 2, 1, box[3] / 2);
            button = runs(
                column, [](std::uint32_t p) { return colour_near(p, 0xf4f4f4, 3); }, 4);
            return !button.empty();
        },
        20s))
        << "the login page drew no button";
    shot("01-login-view");
    click(box[0] + box[2] / 2,
          box[1] + box[3] / 2 + (button.front().first + button.back().second) / 2);
    ASSERT_TRUE(wait_until([&] { return nav_left() > 0; }, 30s)) << "no shell after the scan\n"
                                                                 << log();
    EXPECT_NE(log().find("登录成功"), std::string::npos);
    EXPECT_TRUE(wait_until([&] { return white_box()[3] != 420; }, 5s)) << "the login view stayed";
    // The signed-in start-up work on the interface thread (path refresh, first backup) is over.
    ASSERT_TRUE(wait_until([&] { return log().find("开始备份") != std::string::npos; }, 10s));
    shot("02-signed-in");

    // ---- The player types the retail and classic folders into the add-on page: the managed
    // add-ons are installed into both, and their cells show the versions.
    const int top = table_top();
    ASSERT_GT(top, 0) << "no add-on table";
    // One flavour after the other, as a player who watches the cells: a path entered while
    // the first one's installation still runs waits for the next poll.
    const std::map<std::string, std::map<std::string, std::string>> first_versions = {
        {"retail", {{"Corvane", "1.2.0"}, {"VarnelX", "1.1.0"}}},
        {"classic", {{"Corvane", "1.2.0"}, {"VarnelX", "1.1.0"}, {"Ostravel", "1.0.0"}}}};
    for (const auto& [flavour, row] : {std::pair<std::string, int>{"retail", 1}, {"classic", 2}}) {
        enter_path(top, row, game.flavour_dir(flavour));
        ASSERT_TRUE(
            wait_until([&, f = flavour] { return config()["path"].value(f, "") != ""; }, 10s))
            << config().dump();
        EXPECT_EQ(fs::path(config()["path"].value(flavour, "")), game.flavour_dir(flavour));
        for (const auto& [addon, version] : first_versions.at(flavour))
            EXPECT_TRUE(
                wait_until([&, f = flavour, a = addon,
                            v = version] { return toc_version(addons(f) / a / (a + ".toc")) == v; },
                           30s))
                << flavour << " " << addon << "\n"
                << log();
        for (int addon : {0, 1})
            EXPECT_TRUE(wait_until([&, rw = row] { return cell_green(top, rw, addon); }, 10s))
                << flavour << " " << addon;
    }
    EXPECT_FALSE(fs::exists(addons("retail") / "Ostravel")) << "Ostravel is not for retail";
    EXPECT_TRUE(cell_green(top, 2, 2));
    EXPECT_FALSE(cell_green(top, 0, 0)) << "an unset flavour shows a version";
    EXPECT_FALSE(cell_green(top, 1, 2)) << "retail shows an Ostravel version";
    shot("03-addons-installed");

    // ---- The player switches the automatic backup off on the settings page, so that the
    // snapshots below are theirs alone.
    open_page(kSettings);
    auto toggles = switches();
    ASSERT_EQ(toggles.size(), 6u) << "the settings page shows " << toggles.size() << " switches";
    ASSERT_TRUE(switch_on(toggles[2]));
    ASSERT_EQ(config().value("auto_backup", true), true);
    click(976, (toggles[2].first + toggles[2].second) / 2);
    ASSERT_TRUE(wait_until([&] { return config().value("auto_backup", true) == false; }, 5s))
        << config().dump();
    EXPECT_TRUE(wait_until([&] { return !switch_on(switches()[2]); }, 3s));
    EXPECT_TRUE(switch_on(switches()[1])) << "a neighbour switch moved";
    shot("04-settings-auto-backup-off");

    // ---- The player ticks the three retail accounts on the sync page and starts the sync.
    open_page(kSync);
    int tab_row = 0;
    auto tabs = flavour_tabs(&tab_row);
    ASSERT_GE(tabs.size(), 6u) << "no flavour selector";
    click((tabs[1].first + tabs[1].second) / 2, tab_row);
    ASSERT_TRUE(wait_until(
        [&] {
            auto now = flavour_tabs(&tab_row);
            return now.size() >= 2 && colour_near(at(now[1].first + 4, tab_row), 0x315568, 4);
        },
        5s))
        << "正式服 was not selected";
    std::vector<std::pair<int, int>> boxes;
    ASSERT_TRUE(wait_until([&] { return (boxes = account_boxes(tab_row)).size() == 3; }, 5s))
        << boxes.size() << " account boxes";
    for (const auto& box : boxes) {
        ASSERT_FALSE(ticked(box));
        click(54, (box.first + box.second) / 2);
        EXPECT_TRUE(wait_until([&] { return ticked(box); }, 3s));
    }
    ASSERT_TRUE(wait_until(
        [&] {
            const json ticks = config()["sync_account"]["retail"];
            return std::all_of(kAccounts.begin(), kAccounts.end(),
                               [&](const std::string& a) { return ticks.value(a, false); });
        },
        5s))
        << config().dump();
    EXPECT_TRUE(config()["sync_account"]["classic"].empty()) << config().dump();
    ASSERT_TRUE(start_button_shown()) << std::hex << at(925, 200);
    click(925, 208);
    ASSERT_TRUE(wait_until([&] { return !start_button_shown(); }, 5s)) << "the sync did not start";
    const fs::path toc = data_addon() / "CorvaneDB.toc";
    ASSERT_TRUE(wait_until(
        [&] {
            const std::string text = bytes_of(toc);
            return std::all_of(kAccounts.begin(), kAccounts.end(), [&](const std::string& a) {
                return text.find(a + ".lua") != std::string::npos;
            });
        },
        10s))
        << bytes_of(toc) << log();
    EXPECT_EQ(bytes_of(addons("classic") / "CorvaneDB" / "CorvaneDB.toc").find("LISI"),
              std::string::npos);
    shot("05-sync-three-accounts");

    // ---- A new character logs out in ZHANGSAN#1 (the game simulator rewrites its Corvane.lua
    // the way the game does); after the debounce the data add-on, which every account of the
    // installation loads, lists that character.
    varnel::sample::SampleAccount zhangsan;
    for (const auto& a : game.accounts)
        if (a.name == "ZHANGSAN#1") zhangsan = a;
    ASSERT_FALSE(zhangsan.characters.empty());
    varnel::sample::SampleCharacter newcomer = zhangsan.characters.front();
    newcomer.name = kNewCharacter;
    newcomer.class_token = "PALADIN";
    newcomer.money = 98765;
    zhangsan.characters.push_back(newcomer);
    const fs::path live = saved("ZHANGSAN#1");
    varnel::sample::simulate_logout(live,
                                    varnel::sample::corvane_lua(zhangsan, "retail", game.now, 3));
    const fs::path data_file = data_addon() / "ZHANGSAN#1.lua";
    EXPECT_TRUE(wait_until(
        [&] { return bytes_of(data_file).find(kNewCharacter) != std::string::npos; }, 15s))
        << log();
    for (const auto* other : {"LISI.lua", "ZHANGSAN#2.lua"}) {
        EXPECT_TRUE(fs::exists(data_addon() / other)) << other;
        EXPECT_EQ(bytes_of(data_addon() / other).find(kNewCharacter), std::string::npos) << other;
    }
    shot("06-new-character-synced");

    // ---- "立即备份" makes a snapshot of the live files.
    open_page(kBackups);
    click(818, 208);
    answer_dialog(first->pid(), "备份完成", "07-backup-done-dialog");
    std::vector<std::string> made;
    ASSERT_TRUE(wait_until([&] { return (made = snapshots()).size() == 1; }, 5s))
        << made.size() << " snapshots\n"
        << log();
    const fs::path snapshot = install / "Varnel_Backups" / made.front();
    const std::string backed_up = bytes_of(live);
    EXPECT_EQ(bytes_of(snapshot / "retail" / "ZHANGSAN#1" / "Corvane.lua"), backed_up);
    EXPECT_TRUE(fs::exists(snapshot / "classic" / "LISI" / "Corvane.lua"));
    // The list shows the snapshot as its newest row (the header's fill, then the row).
    int header_bottom = 0;
    ASSERT_TRUE(wait_until(
        [&] {
            const auto column = area(600, 280, 1, 80);
            const auto fill = runs(
                column, [](std::uint32_t p) { return colour_near(p, 0x1c303c, 2); }, 20);
            if (fill.empty()) return false;
            header_bottom = 280 + fill.front().second;
            // The row's "还原" button has drawn its outline.
            const auto row = area(860, header_bottom + 21, 120, 1);
            return std::count_if(row.begin(), row.end(),
                                 [](std::uint32_t p) { return !colour_near(p, 0x162731, 8); }) > 4;
        },
        5s))
        << "no backup row";
    shot("08-backup-listed");

    // ---- The game rewrites the file again; "还原" brings the snapshot's bytes back.
    varnel::sample::simulate_logout(live,
                                    varnel::sample::corvane_lua(zhangsan, "retail", game.now, 4));
    ASSERT_NE(bytes_of(live), backed_up);
    click(920, header_bottom + 21);
    answer_dialog(first->pid(), "确认还原配置文件", "09-restore-question");
    answer_dialog(first->pid(), "还原完成", "10-restore-done");
    EXPECT_EQ(bytes_of(live), backed_up) << "the restore did not bring the snapshot's bytes back";
    EXPECT_EQ(snapshots(), made) << "the restore made or removed snapshots";
    shot("11-restored");

    // ---- The footer's "角色总览" opens the overview: the new character has its row among the
    // retail characters of all three accounts, in the lockout table and in the gold table, and
    // the search finds it alone.
    const int footer_y = r.height - 10 - 16;
    const auto footer = runs(
        area(0, footer_y, r.width, 1),
        [](std::uint32_t p) { return !colour_near(p, kBackground, 4); }, 40);
    ASSERT_GE(footer.size(), 2u) << "no 角色总览 button left of 检查更新";
    click((footer[footer.size() - 2].first + footer[footer.size() - 2].second) / 2, footer_y);
    std::optional<XSession::Window> overview;
    ASSERT_TRUE(wait_until(
        [&] {
            for (auto w : s.x.visible_windows(first->pid()))
                if (w != window) overview = w;
            return overview.has_value();
        },
        15s))
        << "no overview window";
    const XSession::Rect o = s.x.geometry(*overview);
    std::size_t characters = 1;
    for (const auto& a : game.accounts) characters += a.characters.size();
    std::vector<std::pair<int, int>> rows;
    EXPECT_TRUE(wait_until([&] { return (rows = lockout_rows(o)).size() == characters; }, 15s))
        << rows.size() << " rows for " << characters << " characters";
    std::vector<std::vector<bool>> texts;
    for (const auto& row : rows) texts.push_back(row_text(o, row));
    shot("12-overview", *overview);
    // The search field: the longest run of its fill on the filter row.
    const auto filter_row = s.x.capture({o.x, o.y + 82, o.width, 1});
    const auto fields = runs(
        filter_row, [](std::uint32_t p) { return colour_near(p, 0x162731, 2); }, 100);
    ASSERT_FALSE(fields.empty()) << "no search field";
    const auto field = *std::max_element(fields.begin(), fields.end(), [](auto& a, auto& b) {
        return a.second - a.first < b.second - b.first;
    });
    s.x.click_at(o.x + (field.first + field.second) / 2, o.y + 82);
    type(kNewCharacter);
    // One row is left, and it is one of the character rows above (not the empty table's line).
    EXPECT_TRUE(wait_until(
        [&] {
            const auto found = lockout_rows(o);
            if (found.size() != 1) return false;
            const auto text = row_text(o, found.front());
            return std::count_if(texts.begin(), texts.end(),
                                 [&](const auto& t) { return same_text(t, text); }) == 1;
        },
        10s))
        << lockout_rows(o).size() << " rows for the search";
    std::this_thread::sleep_for(500ms);
    shot("13-overview-search", *overview);
    s.x.click_at(o.x + o.width - 41, o.y + 35);  // "×"
    ASSERT_TRUE(wait_until(
        [&] {
            auto shown = s.x.visible_windows(first->pid());
            return std::find(shown.begin(), shown.end(), *overview) == shown.end();
        },
        5s))
        << "the overview did not close";

    // ---- The service offers a newer Corvane: the next poll installs it into both flavours.
    open_page(kAddons);
    json addons_offered = json::array({{{"name", "Corvane"}, {"version", "1.3.0"}},
                                       {{"name", "VarnelX"}, {"version", "1.1.0"}},
                                       {{"name", "Ostravel"}, {"version", "1.0.0"}}});
    s.service().set_scenario({{"program", {{"version", "2.7.0"}}}, {"addons", addons_offered}});
    for (const auto* flavour : {"retail", "classic"})
        EXPECT_TRUE(wait_until(
            [&] { return toc_version(addons(flavour) / "Corvane" / "Corvane.toc") == "1.3.0"; },
            90s))
            << flavour << "\n"
            << log();
    EXPECT_EQ(toc_version(addons("retail") / "VarnelX" / "VarnelX.toc"), "1.1.0");
    EXPECT_TRUE(wait_until([&] { return cell_green(top, 1, 0) && cell_green(top, 2, 0); }, 10s));
    shot("14-addon-updated");

    // ---- Then a newer program: the next poll downloads it and hands it to the updater, which
    // replaces the installation and starts the new version; that one signs in with the stored
    // token and finds every setting, snapshot and selection as they were.
    const json settings_before = config();
    const std::string log_before_restart = log();
    std::size_t passes_before_restart = 0;
    for (auto at = log_before_restart.find("开始插件更新检查"); at != std::string::npos;
         at = log_before_restart.find("开始插件更新检查", at + 1))
        ++passes_before_restart;
    s.service().clear_requests();
    s.service().set_scenario(
        {{"program", {{"version", VARNEL_NEXT_VERSION}, {"package_file", VARNEL_NEXT_PACKAGE}}},
         {"addons", addons_offered}});
    // The poll finds it and turns "检查更新" into "立即更新"; the player presses it.
    ASSERT_TRUE(wait_until(
        [&] { return log().find("发现新版本: " VARNEL_NEXT_VERSION) != std::string::npos; }, 90s))
        << log();
    const auto update_button = runs(
        area(0, footer_y, r.width, 1),
        [](std::uint32_t p) { return !colour_near(p, kBackground, 4); }, 40);
    ASSERT_FALSE(update_button.empty()) << "no footer button";
    std::this_thread::sleep_for(500ms);
    shot("15-program-update-found");
    click((update_button.back().first + update_button.back().second) / 2, footer_y);
    std::this_thread::sleep_for(300ms);
    shot("16-program-update-running");
    EXPECT_EQ(first->wait(120s), std::optional<int>(0)) << log();
    long next = 0;
    std::optional<XSession::Window> next_window;
    ASSERT_TRUE(wait_until(
        [&] {
            for (long pid : processes_below(install))
                if (pid != first->pid() &&
                    fs::read_symlink(fmt::format("/proc/{}/exe", pid)) == install / "VarnelUpdater")
                    next = pid;
            return next && (next_window = s.x.window_named(next, kNextTitle)).has_value();
        },
        60s))
        << "no window of the new version\n"
        << log();
    tracked.insert(next);
    window = *next_window;
    r = s.x.geometry(window);
    ASSERT_TRUE(wait_until([&] { return nav_left() > 0; }, 30s))
        << "the new version did not sign in";
    for (const auto& request : s.service().requests())
        EXPECT_NE(request.value("path", ""), "/addons/cms/api.login/wxqrlogin")
            << "the new version asked for a login code";
    // The new version's start-up work (path refresh, sync start) is over once it has looked
    // for add-on updates.
    const auto passes = [&] {
        const std::string text = log();
        std::size_t n = 0;
        for (auto at = text.find("开始插件更新检查"); at != std::string::npos;
             at = text.find("开始插件更新检查", at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(wait_until([&] { return passes() > passes_before_restart; }, 20s)) << log();
    const json settings_after = config();
    for (const auto* key : {"path", "sync_account", "auto_backup", "auto_sync"})
        EXPECT_EQ(settings_after[key], settings_before[key]) << key;
    EXPECT_EQ(snapshots(), made);
    EXPECT_EQ(bytes_of(snapshot / "retail" / "ZHANGSAN#1" / "Corvane.lua"), backed_up);
    EXPECT_EQ(toc_version(addons("classic") / "Corvane" / "Corvane.toc"), "1.3.0");
    EXPECT_TRUE(wait_until([&] { return cell_green(top, 1, 0) && cell_green(top, 2, 2); }, 10s));
    shot("17-new-version-signed-in");
    open_page(kSync);
    tabs = flavour_tabs(&tab_row);
    ASSERT_GE(tabs.size(), 6u);
    click((tabs[1].first + tabs[1].second) / 2, tab_row);
    ASSERT_TRUE(wait_until([&] { return (boxes = account_boxes(tab_row)).size() == 3; }, 5s));
    EXPECT_TRUE(wait_until(
        [&] { return std::all_of(boxes.begin(), boxes.end(), [&](auto& b) { return ticked(b); }); },
        5s))
        << "the ticks did not come back";
    EXPECT_FALSE(start_button_shown()) << "the sync is not running after the restart";
    shot("18-new-version-sync-page");
    open_page(kSettings);
    toggles = switches();
    ASSERT_EQ(toggles.size(), 6u);
    EXPECT_FALSE(switch_on(toggles[2])) << "the automatic backup came back on";

    // ---- The player logs out: the login view comes back.
    const int account_x = r.width - 18 - 34 - 4 - 34 - 12 - 20;
    click(account_x, 10 + 22);
    const int menu_top = 10 + 6 + 32 + 6;
    ASSERT_TRUE(wait_until([&] { return colour_near(at(account_x, menu_top), 0x2b424f, 3); }, 3s))
        << "the account menu did not open";
    shot("19-account-menu");
    click(account_x, menu_top + 1 + 4 + 16);  // "登出", the first entry
    ASSERT_TRUE(wait_until(
        [&] {
            box = white_box();
            return box[2] == 360 && box[3] == 420;
        },
        20s))
        << "no login view after the logout";
    bool logged_out = false;
    for (const auto& request : s.service().requests())
        logged_out = logged_out || request.value("path", "") == "/addons/cms/api.user/logout";
    EXPECT_TRUE(logged_out);
    shot("20-logged-out");

    // ---- Quitting from the tray ends it with 0 and leaves nothing behind.
    // The only program on this X server now, so the tray's one icon is its own (the icon of
    // the updater's child carries no process id of its own here).
    std::vector<XSession::Window> icons;
    ASSERT_TRUE(wait_until([&] { return (icons = s.x.tray_icons()).size() == 1; }, 10s))
        << icons.size() << " icons in the tray";
    s.tray_menu(icons.front(), 2);
    int status = -1;
    ASSERT_TRUE(wait_until(
        [&] { return ::waitpid(static_cast<pid_t>(next), &status, WNOHANG) == next; }, 15s))
        << "the new version did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    reap_orphans();
    EXPECT_TRUE(wait_until([&] { return processes_below(s.dir.path()).empty(); }, 10s));
    // The login view's web engine runs its network process from the system's folder; it sees
    // the program gone and ends a moment later, closing its store in the user's folder.
    EXPECT_TRUE(wait_until([&] { return open_files_below(s.dir.path()).empty(); }, 10s));
    EXPECT_EQ(open_files_below(s.dir.path()), std::vector<std::string>{});
    EXPECT_EQ(entries_below(s.dir / "tmp"), std::vector<std::string>{});
    // Nothing half-done in the installation (the add-on packages stay in their cache), and of
    // the update only the updater's log: its launch copy removed itself.
    std::vector<std::string> left;
    for (const auto& e : entries_below(install))
        if (e.find(".new-") != std::string::npos || e.find(".old-") != std::string::npos ||
            e.find(".absent-") != std::string::npos ||
            e.find("update_package") != std::string::npos || e.ends_with(".part") ||
            e.ends_with(".tmp"))
            left.push_back(e);
    EXPECT_EQ(left, std::vector<std::string>{});
    left.clear();
    for (const auto& e : entries_below(s.user() / "local"))
        if (e != "VarnelUpdater" && e != "VarnelUpdater/logs" &&
            e != "VarnelUpdater/updater-runtime" &&
            !std::regex_match(e, std::regex(R"(VarnelUpdater/logs/update_[0-9_]+\.log)")))
            left.push_back(e);
    EXPECT_EQ(left, std::vector<std::string>{});
}

}  // namespace
