#pragma once
// Removal of retired add-on folders from every configured game installation, including the
// other real game folders beside a configured one. Any thread (it reads only the record it is
// given); callers run it at start-up and in the full path refresh.

#include <string>
#include <utility>
#include <vector>

#include "app/settings.h"

namespace varnel::addons {

// Retired add-on folder names, in the order they are processed.
inline constexpr const char* kRetiredAddons[] = {"Varnel", "VarnelAI", "VarnelVIP", "!VarnelLib",
                                                 "VarnelAccounts"};

struct CleanupFailure {
    std::string wow_type;
    std::string addon;
    std::string error;
};

struct CleanupResult {
    int configured_paths = 0;  // flavours with a non-blank stored path
    int checked_paths = 0;     // distinct add-on folders examined
    std::vector<std::string> invalid_path_types;
    std::vector<std::pair<std::string, std::string>> removed;  // (flavour key, add-on name)
    std::vector<std::pair<std::string, std::string>> absent;
    std::vector<std::pair<std::string, std::string>> skipped_without_toc;
    std::vector<CleanupFailure> failures;
};

// Runs the cleanup over the `path` member of a settings record. Never throws for file-system
// failures; they are collected in `failures`.
CleanupResult remove_configured_addons(const settings::Record& settings);

// The report shown (in a warning titled "插件清理失败") when `failures` is not empty.
std::string format_cleanup_message(const CleanupResult& result);

}  // namespace varnel::addons
