#pragma once
// The crash-safe replacement of one add-on folder in every target flavour, and the recovery
// of a transaction that was cut off. Needs only the file system (no archive or network code).
// Runs on the update worker; one transaction per add-on at a time.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "addons/flavours.h"

namespace varnel::addons {

struct InstallTarget {
    std::string wow_type;
    std::filesystem::path addon_path;  // the flavour's AddOns folder, links resolved
};

// Every flavour of `rows` that supports `addon`, in order, one per distinct AddOns folder
// (compared without regard to letter case). Creates missing AddOns folders.
std::vector<InstallTarget> _collect_install_targets(const PathRows& rows, std::string_view addon);

// Rolls back transactions of `addon` that were cut off before every flavour was switched and
// clears the leftovers of committed ones. Throws when a rollback step fails.
void _recover_interrupted_installs(const std::vector<InstallTarget>& targets,
                                   std::string_view addon);

// Replaces `addon` in every target of `rows` by a copy of `source_addon` in one transaction.
// Throws (AddonPackageError or a file-system error) after rolling back.
void _install_atomically(const std::filesystem::path& source_addon, std::string_view addon,
                         std::string_view version, const PathRows& rows);

// A removal that never enters a link: links and files are unlinked, folders removed with their
// tree. A missing path is fine.
void _remove_path(const std::filesystem::path& path);
// True for anything at `path`, a dangling link or junction included.
bool _path_exists_or_link(const std::filesystem::path& path);

// 32 lowercase hexadecimal digits of a random UUID.
std::string new_transaction_id();
bool is_transaction_id(std::string_view id);

}  // namespace varnel::addons
