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
#include <map>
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
constexpr std::uint32_t kPanel = 0x162731;
constexpr std::uint32_t kBorder = 0x2b424f;
constexpr std::uint32_t kAccent = 0x20c8e8;
// The overview's table headers, its column chooser's outline and check boxes, and the badge of
// a raid lockout with bosses left.
constexpr std::uint32_t kHeaderFill = 0x1c303c;
constexpr std::uint32_t kChooserOutline = 0x315568;
constexpr std::uint32_t kCheckBoxBorder = 0x52717e;
constexpr std::uint32_t kLockoutInProgress = 0x594715;
enum Nav { kAddons, kSync, kBackups, kSettings, kHelp };

const std::vector<std::string> kAccounts = {"LISI", "ZHANGSAN#1", "ZHANGSAN#2"};
// Latin, so that xdotool types it into the overview's search as it is (it drops some CJK keys).
const std::string kNewCharacter = "Dawnrider";
// Bosses the new character has killed in its running raid lockout, of 4.
constexpr int kNewCharacterKills = 1;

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
        // Two characters the overview step reads the new character against: Grommash with the
        // same raid progress, Thrall with other progress and the same gold.
        options.accounts = varnel::sample::default_accounts();
        for (auto& account : options.accounts)
            for (auto& c : account.characters) {
                if (c.name == "Grommash") c.raid_kills = kNewCharacterKills;
                if (c.name == "Thrall") c.raid_kills = 3;
            }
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

    // A running program of the installation other than `others`, 0 when there is none.
    long program_instance(std::initializer_list<long> others) const {
        for (long pid : processes_below(install)) {
            std::error_code ec;
            if (std::find(others.begin(), others.end(), pid) == others.end() &&
                fs::read_symlink(fmt::format("/proc/{}/exe", pid), ec) == install / "VarnelUpdater")
                return pid;
        }
        return 0;
    }

    // The instance other than `others` that shows the new version's window within `limit`, 0
    // when none does; its window becomes the one the journey looks at.
    long follow_new_instance(std::initializer_list<long> others, std::chrono::seconds limit) {
        long pid = 0;
        std::optional<XSession::Window> shown;
        const bool found = wait_until(
            [&] {
                pid = program_instance(others);
                return pid && (shown = s.x.window_named(pid, kNextTitle)).has_value();
            },
            limit);
        if (!found) return 0;
        tracked.insert(pid);
        window = *shown;
        r = s.x.geometry(window);
        return pid;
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
    // The rows of the stand-in's login page button ("模拟手机扫码", light grey in the white)
    // below the middle of the page's white area `box`, relative to that middle; empty until the
    // page has drawn it.
    std::vector<std::pair<int, int>> login_button(const std::array<int, 4>& box) {
        return runs(
            area(box[0] + box[2] / 2, box[1] + box[3] / 2, 1, box[3] / 2),
            [](std::uint32_t p) { return colour_near(p, 0xf4f4f4, 3); }, 4);
    }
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
    // table's "没有符合筛选条件的角色" is such a run too; name_cell tells them apart.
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
    // The first fill row (screen y) of each table's header band, top table first: rows below
    // the filters with at least 100 pixels of header fill under a row without (the header's
    // top outline), wherever the tables are scrolled. Empty unless both tables show.
    std::vector<int> header_bands(const XSession::Rect& w) {
        const int from = 100;
        if (w.height <= from) return {};
        const auto image = s.x.capture({w.x, w.y + from, w.width, w.height - from});
        std::vector<int> out;
        int above = w.width;
        for (int y = 0; y < w.height - from; ++y) {
            const auto row = image.begin() + y * w.width;
            const int fill =
                static_cast<int>(std::count_if(row, row + w.width, [](std::uint32_t p) {
                    return colour_near(p, kHeaderFill, 2);
                }));
            if (fill >= 100 && above < 10) out.push_back(w.y + from + y);
            above = fill;
        }
        return out.size() == 2 ? out : std::vector<int>{};
    }
    // The header cells of the table whose band starts at screen row `band`, as the screen
    // columns of their fills, left to right (above the header texts).
    std::vector<std::pair<int, int>> header_cells(const XSession::Rect& w, int band) {
        auto cells = runs(
            s.x.capture({w.x, band + 2, w.width, 1}),
            [](std::uint32_t p) { return colour_near(p, kHeaderFill, 2); }, 10);
        for (auto& [a, b] : cells) a += w.x, b += w.x;
        return cells;
    }

    // The top (screen y) of the column chooser's outline under the "显示列" button at screen
    // column `x`, if the chooser is open.
    std::optional<int> chooser_top(const XSession::Rect& w, int x) {
        const auto column = s.x.capture({x, w.y + 45, 1, 70});
        for (std::size_t i = 0; i < column.size(); ++i)
            if (colour_near(column[i], kChooserOutline, 4)) return w.y + 45 + static_cast<int>(i);
        return std::nullopt;
    }
    // The centres (screen x, y) of the chooser's first row of check boxes, left to right: the
    // straight part of each box's top edge, in the box's border colour or, ticked, its fill,
    // within the chooser's outline.
    std::vector<std::array<int, 2>> check_boxes(const XSession::Rect& w, int button_x) {
        const auto top = chooser_top(w, button_x);
        if (!top) return {};
        const auto outline = runs(
            s.x.capture({w.x, *top, w.width, 1}),
            [](std::uint32_t p) { return colour_near(p, kChooserOutline, 4); }, 100);
        const auto across = std::find_if(outline.begin(), outline.end(), [&](const auto& run) {
            return w.x + run.first <= button_x && button_x <= w.x + run.second;
        });
        if (across == outline.end()) return {};
        const int left = w.x + across->first, width = across->second - across->first + 1;
        const int from = *top + 40;
        const int height = std::min(360, w.y + w.height - from);
        const auto image = s.x.capture({left, from, width, height});
        for (int y = 0; y < height; ++y) {
            const std::vector<std::uint32_t> row(image.begin() + y * width,
                                                 image.begin() + (y + 1) * width);
            const auto edges = runs(
                row,
                [](std::uint32_t p) {
                    return colour_near(p, kCheckBoxBorder, 16) || colour_near(p, kAccent, 16);
                },
                8);
            std::vector<std::array<int, 2>> out;
            for (auto [a, b] : edges)
                if (b - a + 1 <= 18) out.push_back({left + (a + b) / 2, from + y + 9});
            if (!out.empty()) return out;
        }
        return {};
    }
    // Whether the check box centred at `box` is ticked: its upper half in the fill colour.
    bool box_ticked(const std::array<int, 2>& box) {
        return colour_near(s.x.pixel(box[0], box[1] - 5), kAccent, 30);
    }

    // The sideways scroll bar's thumb below a table's rows: the row through its middle, its
    // columns and how many pixels of track lie between it and the table's right edge.
    struct Thumb {
        int y = 0, left = 0, right = 0, room_right = 0;
    };
    // The thumb of the table whose header band starts at `band`: a run of the border colour
    // with the bar's track a few blended pixels away on both sides (a row outline runs into
    // the table's frame and the window's background).
    std::optional<Thumb> sideways_thumb(const XSession::Rect& w, int band) {
        const int from = band + 30, height = w.y + w.height - 2 - from;
        if (height <= 0) return std::nullopt;
        const auto image = s.x.capture({w.x, from, w.width, height});
        const auto border = [](std::uint32_t p) { return colour_near(p, kBorder, 2); };
        const auto thumb_in = [&](int y) -> std::optional<Thumb> {
            const std::vector<std::uint32_t> row(image.begin() + y * w.width,
                                                 image.begin() + (y + 1) * w.width);
            const auto track_within = [&](int x, int step) {
                for (int k = 1; k <= 3; ++k, x += step)
                    if (x >= 0 && x < w.width && colour_near(row[x], kPanel, 2)) return true;
                return false;
            };
            for (auto [a, b] : runs(row, border, 20))
                if (track_within(a - 1, -1) && track_within(b + 1, 1)) {
                    Thumb t{from + y, w.x + a, w.x + b, 0};
                    for (int x = b + 1; x < w.width && !border(row[x]); ++x) ++t.room_right;
                    return t;
                }
            return std::nullopt;
        };
        for (int y = 0; y + 4 < height; ++y)
            if (thumb_in(y))
                // The top row is cut by the rounded corners: read the thumb through its middle.
                return thumb_in(y + 4);
        return std::nullopt;
    }

    // A table cell as the player reads it: its background (the row's fill, or its badge) and
    // where its text lies.
    struct CellPicture {
        std::uint32_t background = 0;
        int width = 0, height = 0;
        std::vector<bool> ink;
    };
    // The pixels of a table cell between the screen columns `columns` and `height` rows from
    // screen row `top`.
    CellPicture picture(std::pair<int, int> columns, int top, int height) {
        CellPicture c;
        c.width = columns.second - columns.first + 1;
        c.height = height;
        if (c.width <= 0 || height <= 0) return {};
        const auto pixels = s.x.capture({columns.first, top, c.width, c.height});
        // The row's fill shows in the corner, inside any badge; the most common colour is the
        // cell's own background.
        const std::uint32_t fill = pixels.front();
        std::map<std::uint32_t, int> counts;
        for (auto p : pixels) ++counts[p];
        c.background = std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                           return a.second < b.second;
                       })->first;
        for (auto p : pixels)
            c.ink.push_back(!colour_near(p, fill, 40) && !colour_near(p, c.background, 40));
        return c;
    }
    // The cell of body row `row` (from the top) in the column whose header fill covers the
    // screen columns `columns`, in the table whose header band starts at `band`.
    CellPicture cell_picture(std::pair<int, int> columns, int band, int row) {
        return picture(columns, band + 32 * (row + 1), 30);
    }
    // The name in the raid table's row that covers the screen rows `row`: its first cell right
    // of the class icon, which may have loaded or not, so that rows can be matched whatever
    // their fill, their icon and the width of their column.
    CellPicture name_cell(const XSession::Rect& w, std::pair<int, int> row) {
        const auto bands = header_bands(w);
        if (bands.empty()) return {};
        const auto columns = header_cells(w, bands[0]);
        if (columns.empty()) return {};
        return picture({columns.front().first + 33, columns.front().second}, row.first,
                       row.second - row.first + 1);
    }
    // The two cells' ink over the larger of the two (texts stand from the cells' left edges):
    // how many pixels have ink in either, and in one only.
    static std::pair<std::size_t, std::size_t> ink_compared(const CellPicture& a,
                                                            const CellPicture& b) {
        std::size_t ink = 0, differ = 0;
        const auto at = [](const CellPicture& c, int x, int y) {
            return x < c.width && y < c.height && c.ink[static_cast<std::size_t>(y * c.width + x)];
        };
        for (int y = 0; y < std::max(a.height, b.height); ++y)
            for (int x = 0; x < std::max(a.width, b.width); ++x) {
                ink += at(a, x, y) || at(b, x, y);
                differ += at(a, x, y) != at(b, x, y);
            }
        return {ink, differ};
    }
    // The same text draws the same pixels, whichever row fill it is on; one digit changed
    // changes about a sixth of a short amount's ink.
    static bool same_cell(const CellPicture& a, const CellPicture& b) {
        const auto [ink, differ] = ink_compared(a, b);
        return colour_near(a.background, b.background, 8) && ink > 20 && differ * 20 <= ink;
    }
    static std::string compared(const CellPicture& a, const CellPicture& b) {
        const auto [ink, differ] = ink_compared(a, b);
        return fmt::format(
            "backgrounds {:06x} and {:06x}, widths {} and {}, {} of {} ink pixels "
            "differ",
            a.background, b.background, a.width, b.width, differ, ink);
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
    std::vector<std::pair<int, int>> button;
    ASSERT_TRUE(wait_until([&] { return !(button = login_button(box)).empty(); }, 20s))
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
    newcomer.raid_kills = kNewCharacterKills;
    for (const auto& c : zhangsan.characters)
        if (c.name == "Thrall") newcomer.money = c.money;
    ASSERT_GT(newcomer.money, 0);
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
    // retail characters of all three accounts.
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
    XSession::Rect o = s.x.geometry(*overview);
    std::size_t characters = 1;
    for (const auto& a : game.accounts) characters += a.characters.size();
    std::vector<std::pair<int, int>> rows;
    // Read where the window stands once it shows its rows (it is placed when first shown).
    ASSERT_TRUE(wait_until(
        [&] {
            o = s.x.geometry(*overview);
            return (rows = lockout_rows(o)).size() == characters;
        },
        15s))
        << rows.size() << " rows for " << characters << " characters";
    std::vector<CellPicture> texts;
    for (const auto& row : rows) texts.push_back(name_cell(o, row));
    shot("12-overview", *overview);

    // ---- Retail shows no raid column until the player picks one: "显示列" opens the chooser
    // under its button on the raid table's "团本" columns, none ticked; the first is the raid
    // of the add-on's own list, the one of the running lockouts. Ticked, it joins the raid
    // table at once, and the choice is kept in the settings.
    std::vector<int> bands;
    ASSERT_TRUE(wait_until([&] { return (bands = header_bands(o)).size() == 2; }, 5s))
        << "no table headers";
    EXPECT_EQ(header_cells(o, bands[0]).size(), 2u) << "the raid table shows more than names";
    const auto column_buttons = runs(
        s.x.capture({o.x, o.y + 22, o.width, 1}),
        [](std::uint32_t p) { return colour_near(p, kPanel, 2); }, 60);
    ASSERT_EQ(column_buttons.size(), 1u) << "no 显示列 button";
    const int column_x = o.x + (column_buttons[0].first + column_buttons[0].second) / 2;
    s.x.click_at(column_x, o.y + 35);
    std::optional<int> panel_top;
    ASSERT_TRUE(wait_until([&] { return (panel_top = chooser_top(o, column_x)).has_value(); }, 5s))
        << "the column chooser did not open";
    std::vector<std::array<int, 2>> boxes_shown;
    ASSERT_TRUE(wait_until([&] { return !(boxes_shown = check_boxes(o, column_x)).empty(); }, 5s))
        << "the chooser shows no columns";
    for (const auto& b : boxes_shown) EXPECT_FALSE(box_ticked(b)) << "a raid column is shown";
    s.x.click_at(boxes_shown[0][0], boxes_shown[0][1]);
    s.x.mouse_move(o.x + o.width / 2, o.y + o.height - 5);
    EXPECT_TRUE(wait_until([&] { return box_ticked(boxes_shown[0]); }, 5s)) << "no tick";
    ASSERT_TRUE(wait_until([&] { return config().contains("overview_columns"); }, 5s))
        << "the column choice was not kept";
    std::this_thread::sleep_for(300ms);
    shot("13-overview-column-chooser", *overview);
    s.x.click_at(column_x, o.y + 35);  // "显示列" again closes it
    s.x.mouse_move(o.x + o.width / 2, o.y + o.height - 5);
    ASSERT_TRUE(wait_until([&] { return !chooser_top(o, column_x).has_value(); }, 5s))
        << "the column chooser stayed";
    o = s.x.geometry(*overview);
    ASSERT_TRUE(wait_until(
        [&] {
            bands = header_bands(o);
            return bands.size() == 2 && header_cells(o, bands[0]).size() == 3;
        },
        5s))
        << "no raid column in the raid table";
    shot("14-overview-raid-column", *overview);

    // ---- The search finds the new character alone. Its lockout cell reads as Grommash's, who
    // has killed as many bosses, and not as Thrall's; its gold cell, which the player scrolls
    // the currency table to, reads as Thrall's, who has as much gold, and not as Grommash's.
    // Thrall and Grommash are looked up the same way.
    const auto filter_row = s.x.capture({o.x, o.y + 82, o.width, 1});
    const auto fields = runs(
        filter_row, [](std::uint32_t p) { return colour_near(p, kPanel, 2); }, 100);
    ASSERT_FALSE(fields.empty()) << "no search field";
    const auto field = *std::max_element(fields.begin(), fields.end(), [](auto& a, auto& b) {
        return a.second - a.first < b.second - b.first;
    });
    struct Reading {
        CellPicture name, lockout, gold;
    };
    std::map<std::string, Reading> read;
    for (const std::string& name :
         {kNewCharacter, std::string("Thrall"), std::string("Grommash")}) {
        SCOPED_TRACE(name);
        s.x.click_at(o.x + (field.first + field.second) / 2, o.y + 82);
        s.x.keys("ctrl+a BackSpace");
        type(name);
        // One row is left, and it is one of the character rows above (not the empty table's
        // line) and not the one of a name looked up before.
        CellPicture strip;
        ASSERT_TRUE(wait_until(
            [&] {
                o = s.x.geometry(*overview);  // it shrinks with its tables
                const auto found = lockout_rows(o);
                if (found.size() != 1) return false;
                strip = name_cell(o, found.front());
                return std::count_if(texts.begin(), texts.end(),
                                     [&](const auto& t) { return same_cell(t, strip); }) == 1 &&
                       std::none_of(read.begin(), read.end(),
                                    [&](const auto& e) { return same_cell(e.second.name, strip); });
            },
            10s))
            << lockout_rows(o).size() << " rows for the search";
        ASSERT_TRUE(wait_until([&] { return (bands = header_bands(o)).size() == 2; }, 5s))
            << "no table headers";
        const auto raid_columns = header_cells(o, bands[0]);
        ASSERT_EQ(raid_columns.size(), 3u);
        // The currency table is wider than the window: the gold column, its last, comes into
        // view at the scroll bar's right end.
        std::optional<Thumb> thumb;
        ASSERT_TRUE(
            wait_until([&] { return (thumb = sideways_thumb(o, bands[1])).has_value(); }, 5s))
            << "the currency table does not scroll sideways";
        s.x.drag((thumb->left + thumb->right) / 2, thumb->y, o.x + o.width - 2, thumb->y);
        s.x.mouse_move(o.x + o.width / 2, o.y + o.height - 5);
        ASSERT_TRUE(wait_until(
            [&] {
                thumb = sideways_thumb(o, bands[1]);
                return thumb && thumb->room_right <= 3;
            },
            5s))
            << "the scroll bar did not reach its end";
        const auto currency_columns = header_cells(o, bands[1]);
        ASSERT_FALSE(currency_columns.empty());
        read[name] = {strip, cell_picture(raid_columns.back(), bands[0], 0),
                      cell_picture(currency_columns.back(), bands[1], 0)};
        if (name == kNewCharacter) shot("15-overview-search", *overview);
    }
    const Reading& mine = read[kNewCharacter];
    EXPECT_TRUE(colour_near(mine.lockout.background, kLockoutInProgress, 8))
        << "not a lockout with bosses left: " << std::hex << mine.lockout.background;
    EXPECT_TRUE(same_cell(mine.lockout, read["Grommash"].lockout))
        << compared(mine.lockout, read["Grommash"].lockout);
    EXPECT_FALSE(same_cell(mine.lockout, read["Thrall"].lockout))
        << compared(mine.lockout, read["Thrall"].lockout);
    EXPECT_TRUE(same_cell(mine.gold, read["Thrall"].gold))
        << compared(mine.gold, read["Thrall"].gold);
    EXPECT_FALSE(same_cell(mine.gold, read["Grommash"].gold))
        << compared(mine.gold, read["Grommash"].gold);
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
    shot("16-addon-updated");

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
    shot("17-program-update-found");
    click((update_button.back().first + update_button.back().second) / 2, footer_y);
    std::this_thread::sleep_for(300ms);
    shot("18-program-update-running");
    EXPECT_EQ(first->wait(120s), std::optional<int>(0)) << log();
    const long next = follow_new_instance({first->pid()}, 60s);
    ASSERT_NE(next, 0) << "no window of the new version\n" << log();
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
    for (const auto* key : {"path", "sync_account", "auto_backup", "auto_sync", "overview_columns"})
        EXPECT_EQ(settings_after[key], settings_before[key]) << key;
    EXPECT_EQ(snapshots(), made);
    EXPECT_EQ(bytes_of(snapshot / "retail" / "ZHANGSAN#1" / "Corvane.lua"), backed_up);
    EXPECT_EQ(toc_version(addons("classic") / "Corvane" / "Corvane.toc"), "1.3.0");
    EXPECT_TRUE(wait_until([&] { return cell_green(top, 1, 0) && cell_green(top, 2, 2); }, 10s));
    shot("19-new-version-signed-in");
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
    shot("20-new-version-sync-page");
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
    shot("21-account-menu");
    click(account_x, menu_top + 1 + 4 + 16);  // "登出", the first entry
    // The logout restarts the program: this instance ends with 0, and the one it started (the
    // test's own once its parent has ended) shows the login view.
    int status = -1;
    ASSERT_TRUE(wait_until(
        [&] { return ::waitpid(static_cast<pid_t>(next), &status, WNOHANG) == next; }, 20s))
        << "the signed-in instance did not end\n"
        << log();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const long last = follow_new_instance({first->pid(), next}, 30s);
    ASSERT_NE(last, 0) << "no window after the logout\n" << log();
    ASSERT_TRUE(wait_until(
        [&] {
            box = white_box();
            return box[2] == 360 && box[3] == 420;
        },
        20s))
        << "no login view after the logout";
    EXPECT_TRUE(wait_until([&] { return !login_button(box).empty(); }, 20s))
        << "the login page drew no button after the logout";
    bool logged_out = false;
    for (const auto& request : s.service().requests())
        logged_out = logged_out || request.value("path", "") == "/addons/cms/api.user/logout";
    EXPECT_TRUE(logged_out);
    shot("22-logged-out");

    // ---- Quitting from its tray icon ends it with 0 and leaves nothing behind.
    std::optional<XSession::Window> icon;
    ASSERT_TRUE(wait_until([&] { return (icon = s.x.tray_icon(last)).has_value(); }, 10s))
        << "no tray icon of the restarted program";
    EXPECT_EQ(s.x.tray_icons().size(), 1u) << "icons of ended instances stayed in the tray";
    s.tray_menu(*icon, 2);
    status = -1;
    ASSERT_TRUE(wait_until(
        [&] { return ::waitpid(static_cast<pid_t>(last), &status, WNOHANG) == last; }, 15s))
        << "the program did not end";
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
