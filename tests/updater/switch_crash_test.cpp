// The built updater program ended at every file-system change of a real update in turn, then a
// start of whatever program the installation holds: the installation must be exactly the old or
// exactly the new version, with nothing of the switch left behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "updater_fixture.h"

namespace fs = std::filesystem;
using varnel::selfupdate::app_executable_name;
using varnel::selfupdate::legacy_executable_name;
using varnel::test::read_file;
using varnel::test::tree_picture;
using varnel::test::write_file;

namespace {

using Picture = std::map<std::string, std::string>;

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

int exit_code_of(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A program of the installation: a script that runs the tray program's start-up check on its
// own folder. `tag` tells the versions apart.
void write_program(const fs::path& file, const std::string& tag, const fs::path& logs) {
    write_file(file, "#!/bin/sh\n# " + tag + "\nexec " + quoted(VARNEL_SWITCH_PROBE) +
                         " \"$(dirname \"$0\")\" " + quoted(logs) + "\n");
    fs::permissions(file, fs::perms::owner_all);
}

struct Scenario {
    const char* label;
    std::string installed_name;  // the program the player starts
};

class SwitchCrash : public ::testing::TestWithParam<Scenario> {};

struct Update : varnel::test::UpdateFolders {
    explicit Update(const Scenario& s) : scenario(s) {
        make_installation();
        make_package();
        fs::remove(install / app_executable_name());
        write_program(install / scenario.installed_name, "old program", temp / "probe-logs");
        write_program(package / app_executable_name(), "new program", temp / "probe-logs");
        old_picture = tree_picture(install);
        new_picture = old_picture;
        std::erase_if(new_picture, [](const auto& e) {
            return e.first == "_internal" || e.first.starts_with("_internal/");
        });
        new_picture.erase(scenario.installed_name);
        for (const auto& [rel, what] : tree_picture(package / "_internal"))
            new_picture["_internal/" + rel] = what;
        new_picture["_internal"] = "dir";
        new_picture[app_executable_name()] = "file:" + read_file(package / app_executable_name());
    }

    // Runs the built updater with the fault library; returns its exit code.
    int run_updater(const std::string& faults) {
        std::string command = "env VARNEL_FAULT_ROOT=" + quoted(install) +
                              " LD_PRELOAD=" + quoted(VARNEL_FAULT_LIB) + " " + faults + " " +
                              quoted(VARNEL_UPDATER_PROGRAM) + " --pid 999999999 --source " +
                              quoted(package) + " --target " + quoted(install) + " --restart " +
                              quoted(install / scenario.installed_name) + " --log " +
                              quoted(temp / "logs" / "update.log") + " 2>/dev/null";
        return exit_code_of(command);
    }

    // Starts the program the installation holds, the way the player would; false when none.
    bool start_what_is_there() {
        for (const auto& name : {app_executable_name(), scenario.installed_name}) {
            if (!fs::exists(install / name)) continue;
            EXPECT_EQ(exit_code_of("env -u LD_PRELOAD " + quoted(install / name)), 0);
            return true;
        }
        return false;
    }

    std::vector<std::string> switch_entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(install)) {
            auto n = e.path().filename().string();
            if (n.find(".new-") != std::string::npos || n.find(".old-") != std::string::npos)
                names.push_back(n);
        }
        return names;
    }

    Scenario scenario;
    Picture old_picture, new_picture;
};

// "N op path" lines of a run that was not ended: the changes, and with `syncs` the data
// forced to disk too.
std::vector<std::string> traced_run(const Scenario& scenario, bool syncs = false) {
    Update update(scenario);
    const fs::path trace = update.temp / "trace.txt";
    EXPECT_EQ(update.run_updater("VARNEL_FAULT_TRACE_FILE=" + quoted(trace)), 0);
    EXPECT_EQ(tree_picture(update.install), update.new_picture);
    std::vector<std::string> lines;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (syncs || line.find(" fsync ") == std::string::npos) lines.push_back(line);
    return lines;
}

std::string traced_path(const std::string& line) {
    auto first = line.find(' ');
    return line.substr(line.find(' ', first + 1) + 1);
}
bool is_op(const std::string& line, const std::string& op) {
    return line.find(" " + op + " ") == line.find(' ');
}

TEST(SwitchDurability, TheStagedProgramAndTheFolderEntriesReachTheDiskAroundTheSwitch) {
    const Scenario scenario{"same name", app_executable_name()};
    const auto lines = traced_run(scenario, true);
    std::size_t first_rename = lines.size(), commit = 0, first_cleanup = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_op(lines[i], "rename")) {
            first_rename = std::min(first_rename, i);
            if (lines[i].find(".new-") != std::string::npos &&
                lines[i].ends_with("/" + app_executable_name()))
                commit = i;
        }
        if ((is_op(lines[i], "unlink") || is_op(lines[i], "rmdir") || is_op(lines[i], "remove")) &&
            lines[i].find(".old-") != std::string::npos)
            first_cleanup = std::min(first_cleanup, i);
    }
    ASSERT_LT(first_rename, commit);
    ASSERT_LT(commit, first_cleanup);
    auto synced_between = [&](const std::string& path, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (is_op(lines[i], "fsync") && traced_path(lines[i]) == path) return true;
        return false;
    };
    std::set<std::string> staged;
    std::string install;
    for (std::size_t i = 0; i < first_rename; ++i) {
        const std::string path = traced_path(lines[i]);
        auto at = path.find("/.VarnelUpdater.new-");
        if (at == std::string::npos || !(is_op(lines[i], "open") || is_op(lines[i], "mkdir")))
            continue;
        staged.insert(path);
        install = path.substr(0, at);
    }
    EXPECT_GE(staged.size(), 7u);  // the staging folder, the program, the runtime's folders, files
    for (const auto& path : staged)
        EXPECT_TRUE(synced_between(path, 0, first_rename)) << path << " is not on disk";
    EXPECT_TRUE(synced_between(install, 0, first_rename));
    EXPECT_TRUE(synced_between(install, commit, first_cleanup));
}

TEST_P(SwitchCrash, EveryKillPointLeavesExactlyTheOldOrTheNewVersion) {
    const Scenario& scenario = GetParam();
    const auto changes = traced_run(scenario);
    ASSERT_GT(changes.size(), 10u);

    // The renames that switch a name in or out are among the kill points.
    std::size_t commit = 0;
    int switch_renames = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const std::string& c = changes[i];
        if (c.find(" rename ") == std::string::npos) continue;
        ++switch_renames;
        if (c.find(".new-") != std::string::npos &&
            c.ends_with("/" + app_executable_name()))  // the new executable renamed into place
            commit = i + 1;
    }
    EXPECT_GE(switch_renames, scenario.installed_name == app_executable_name() ? 3 : 4);
    ASSERT_GT(commit, 0u);

    int old_outcomes = 0, new_outcomes = 0;
    for (std::size_t n = 1; n <= changes.size(); ++n) {
        SCOPED_TRACE("kill point " + changes[n - 1]);
        Update update(scenario);
        ASSERT_EQ(update.run_updater("VARNEL_FAULT_KILL_AT=" + std::to_string(n)), 86);
        ASSERT_TRUE(update.start_what_is_there()) << "no program left to start";
        const auto picture = tree_picture(update.install);
        if (n <= commit) {
            // Ended at or before the rename that commits: the old version, whole.
            EXPECT_EQ(picture, update.old_picture);
            ++old_outcomes;
        } else {
            EXPECT_EQ(picture, update.new_picture);
            ++new_outcomes;
        }
        EXPECT_TRUE(update.switch_entries().empty());
    }
    std::printf("switch crash (%s): %zu kill points (%d old, %d new, commit at %zu)\n",
                scenario.label, changes.size(), old_outcomes, new_outcomes, commit);
    EXPECT_GT(old_outcomes, 0);
    EXPECT_GT(new_outcomes, 0);
}

#ifdef VARNEL_TRAY_PROGRAM
// The tray program itself, started in a folder with a cut-off switch: the check runs before
// anything else, so even the build check's early exit comes after it.
TEST(SwitchAtStart, TheTrayProgramRollsBackOrFinishesACutOffSwitchFirst) {
    struct Case {
        const char* label;
        bool committed;  // the new executable was renamed into place
    };
    for (const Case c : {Case{"runtime exchanged, program not yet", false},
                         Case{"program in place, clean-up not done", true}}) {
        SCOPED_TRACE(c.label);
        varnel::test::UpdateFolders f;
        const std::string exe = app_executable_name();
        const std::string id(32, 'a');
        const fs::path staging = f.install / ("." + exe + ".new-" + id);
        const fs::path backup = f.install / ("." + exe + ".old-" + id);
        write_file(f.install / "_internal" / "icon" / "icon.ico", "new icon");
        write_file(backup / "_internal" / "icon" / "icon.ico", "old icon");
        write_file(backup / "_internal" / "old_only.dat", "old");
        fs::create_directories(staging);
        if (!c.committed) write_file(staging / exe, "the new program, not yet in place");
        std::error_code ec;
        fs::create_hard_link(VARNEL_TRAY_PROGRAM, f.install / exe, ec);
        if (ec) fs::copy_file(VARNEL_TRAY_PROGRAM, f.install / exe);

        EXPECT_EQ(exit_code_of(quoted(f.install / exe) + " --build-smoke-test 2>/dev/null"), 0);
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_EQ(read_file(f.install / "_internal" / "icon" / "icon.ico"),
                  c.committed ? "new icon" : "old icon");
        EXPECT_EQ(fs::exists(f.install / "_internal" / "old_only.dat"), !c.committed);
        EXPECT_NE(read_file(f.install / "logs" / "app.log").find("检测到未完成的运行时切换 " + id),
                  std::string::npos);
    }
}
#endif

INSTANTIATE_TEST_SUITE_P(Installations, SwitchCrash,
                         ::testing::Values(Scenario{"same name", app_executable_name()},
                                           Scenario{"former name", legacy_executable_name()}),
                         [](const auto& info) {
                             return info.param.installed_name == app_executable_name()
                                        ? std::string("SameName")
                                        : std::string("FormerName");
                         });

}  // namespace
