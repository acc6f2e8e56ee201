#pragma once
// The entries of a switch of the program's executable and `_internal` runtime folder, and how a
// switch that was cut off (a killed updater, a power cut, a rollback that could not finish) is
// recognised and completed in one direction. Shared by the updater, which makes the switch, and
// the tray program, which checks its own folder when it starts. Single-threaded.
//
// The switch, inside the installation folder:
//   ".{exe}.new-{id}"  the staged new executable and `_internal`, complete before anything else;
//   ".{exe}.old-{id}"  created next: the names to move out after the switch in OBSOLETE_NAMES_FILE,
//                      then the old `_internal` (and a stale `{exe}` when the program is renamed);
//   the new `_internal` is moved in, then the new executable renamed over the old one in one
//   step: that rename is the commit. An executable is in place at every moment.
// Committed is therefore: the backup folder exists and the staged executable is gone.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::selfupdate {

inline constexpr std::string_view kRuntimeFolderName = "_internal";
// In the backup folder: the former executable names to move out once the switch is committed,
// one per line.
inline constexpr std::string_view kObsoleteNamesFile = ".obsolete-names";

struct RuntimeSwitch {
    std::filesystem::path target;  // the installation folder
    std::string executable_name;
    std::string id;  // 32 lower-case hexadecimal digits

    std::filesystem::path staging() const;
    std::filesystem::path backup() const;
};

// True for 32 lower-case hexadecimal digits.
bool is_switch_id(std::string_view id);

// Every switch with entries in `target`, in name order.
std::vector<RuntimeSwitch> find_runtime_switches(const std::filesystem::path& target);

bool switch_committed(const RuntimeSwitch& change);

// The file operations a recovery uses; the updater wraps them in its retry rule.
struct SwitchSteps {
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> move;
    std::function<void(const std::filesystem::path& path)> remove;  // a tree, never through links
};
// One rename (replacing a file at `to`) and a removal that never enters a link; both throw.
SwitchSteps plain_switch_steps();

// Puts the old executable and `_internal` back and removes both entries. For a switch that is
// not committed. Throws on the first failed step; the entries then still say what is left.
void roll_back_switch(const RuntimeSwitch& change, const SwitchSteps& steps);
// Moves the former names out and removes both entries. For a committed switch. Throws on the
// first failed step.
void finish_switch(const RuntimeSwitch& change, const SwitchSteps& steps);

enum class SwitchOutcome { RolledBack, Finished };
// Rolls back or finishes one switch, whichever its entries call for.
SwitchOutcome recover_switch(const RuntimeSwitch& change, const SwitchSteps& steps);

// The tray program's check at start, before anything else: every cut-off switch in `folder`
// is rolled back or finished, with plain steps, logged to the program's log. Nothing happens
// while an updater launched from the per-user update area runs (its switch may be under
// way). Never throws.
void recover_runtime_switches_at_start(const std::filesystem::path& folder);

}  // namespace varnel::selfupdate
