#include "addons/install_transaction.h"

#include <fmt/format.h>

#include <exception>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "addons/addon_package.h"
#include "addons/name_text.h"
#include "addons/versions.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/text.h"

namespace varnel::addons {
namespace fs = std::filesystem;

namespace {

std::string path_text(const fs::path& p) {
    auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

struct Entries {
    fs::path current, staged, old, absent;
};

Entries entries_for(const fs::path& addon_path, std::string_view addon, std::string_view id) {
    return {addon_path / platform::path_from_utf8(addon),
            addon_path / platform::path_from_utf8(fmt::format(".{}.new-{}", addon, id)),
            addon_path / platform::path_from_utf8(fmt::format(".{}.old-{}", addon, id)),
            addon_path / platform::path_from_utf8(fmt::format(".{}.absent-{}", addon, id))};
}

// A rename in one step with the system's own error code (MinGW's std::filesystem::rename
// reports a folder held open by another program as a plain I/O error).
void rename_entry(const fs::path& from, const fs::path& to, std::error_code& ec) {
    platform::replace_file(from, to, ec);
}

void rename_or_throw(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    rename_entry(from, to, ec);
    if (ec) throw fs::filesystem_error("rename", from, to, ec);
}

void write_absent_marker(const fs::path& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "absent\n";
    out.close();
    if (!out) throw fs::filesystem_error("write", path, std::make_error_code(std::errc::io_error));
}

// Runs work(0) .. work(n - 1) on threads of their own; `work` must not throw.
void each_in_parallel(std::size_t n, const std::function<void(std::size_t)>& work) {
    if (n <= 1) {
        if (n == 1) work(0);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(n - 1);
    for (std::size_t i = 1; i < n; ++i) threads.emplace_back(work, i);
    work(0);
    for (auto& t : threads) t.join();
}

bool is_regular_file_no_follow(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::regular;
}

}  // namespace

std::string new_transaction_id() {
    std::random_device rd;
    unsigned char bytes[16];
    for (int i = 0; i < 16; i += 4) {
        auto v = rd();
        for (int k = 0; k < 4; ++k) bytes[i + k] = static_cast<unsigned char>(v >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string id;
    for (auto b : bytes) id += fmt::format("{:02x}", b);
    return id;
}

bool is_transaction_id(std::string_view id) {
    if (id.size() != 32) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

bool _path_exists_or_link(const fs::path& path) { return platform::exists_no_follow(path); }

void _remove_path(const fs::path& path) {
    std::error_code ec;
    auto kind = platform::link_kind(path, ec);
    if (ec) throw fs::filesystem_error("inspect", path, ec);
    if (kind != platform::LinkKind::None) {
        platform::remove_link(path, ec);
    } else {
        auto st = fs::symlink_status(path, ec);
        if (ec) {
            if (st.type() == fs::file_type::not_found) return;
            throw fs::filesystem_error("inspect", path, ec);
        }
        if (st.type() == fs::file_type::not_found) return;
        if (st.type() == fs::file_type::directory)
            platform::remove_tree(path, ec);
        else
            platform::remove_file(path, ec);
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("remove", path, ec);
}

std::vector<InstallTarget> _collect_install_targets(const PathRows& rows, std::string_view addon) {
    std::vector<InstallTarget> targets;
    std::set<std::string> seen;
    for (const auto& [wow_type, record] : rows) {
        if (is_error_addon(wow_type, addon)) continue;
        fs::create_directories(record.addonPath);
        fs::path resolved = platform::real_path(record.addonPath);
        if (!seen.insert(fold_case(path_text(resolved))).second) continue;
        targets.push_back({wow_type, resolved});
    }
    return targets;
}

void _recover_interrupted_installs(const std::vector<InstallTarget>& targets,
                                   std::string_view addon) {
    // id -> indices of the targets that hold entries of it.
    std::map<std::string, std::set<std::size_t>> transactions;
    const std::string prefixes[] = {fmt::format(".{}.new-", addon), fmt::format(".{}.old-", addon),
                                    fmt::format(".{}.absent-", addon)};
    for (std::size_t t = 0; t < targets.size(); ++t) {
        std::error_code ec;
        for (fs::directory_iterator it(targets[t].addon_path, ec), end; !ec && it != end;
             it.increment(ec)) {
            auto name = path_text(it->path().filename());
            for (const auto& prefix : prefixes) {
                if (name.starts_with(prefix) && is_transaction_id(name.substr(prefix.size()))) {
                    transactions[name.substr(prefix.size())].insert(t);
                    break;
                }
            }
        }
        if (ec) throw fs::filesystem_error("list", targets[t].addon_path, ec);
    }
    for (const auto& [id, holders] : transactions) {
        bool incomplete = false;
        for (std::size_t t : holders) {
            auto e = entries_for(targets[t].addon_path, addon, id);
            if (_path_exists_or_link(e.staged) ||
                ((_path_exists_or_link(e.old) || _path_exists_or_link(e.absent)) &&
                 !_path_exists_or_link(e.current)))
                incomplete = true;
        }
        if (incomplete) {
            log::warning("检测到 {} 未完成安装事务 {}，正在回滚", addon, id);
            for (std::size_t t : holders) {
                auto e = entries_for(targets[t].addon_path, addon, id);
                if (_path_exists_or_link(e.old)) {
                    if (_path_exists_or_link(e.current)) _remove_path(e.current);
                    rename_or_throw(e.old, e.current);
                    if (_path_exists_or_link(e.absent)) _remove_path(e.absent);
                } else if (_path_exists_or_link(e.absent)) {
                    if (_path_exists_or_link(e.current)) _remove_path(e.current);
                    _remove_path(e.absent);
                }
                if (_path_exists_or_link(e.staged)) _remove_path(e.staged);
            }
        } else {
            log::info("检测到 {} 已提交安装事务 {}，正在清理旧备份", addon, id);
            for (std::size_t t : holders) {
                auto e = entries_for(targets[t].addon_path, addon, id);
                for (const auto& p : {e.old, e.absent}) {
                    if (!_path_exists_or_link(p)) continue;
                    try {
                        _remove_path(p);
                        log::info("旧事务残留清理成功: {}", path_text(p));
                    } catch (const std::exception& ex) {
                        log::warning("旧事务残留清理失败，不影响插件检查: {}: {}", path_text(p),
                                     ex.what());
                    }
                }
            }
        }
    }
}

void _install_atomically(const fs::path& source_addon, std::string_view addon,
                         std::string_view version, const PathRows& rows) {
    struct State {
        InstallTarget target;
        Entries e;
        bool had_folder = false;
        bool moved_old = false;
        bool wrote_absent = false;
        bool new_in_place = false;
    };
    std::vector<State> states;
    std::exception_ptr failure;
    bool committed = false;
    bool renames_durable = true;
    try {
        const std::string id = new_transaction_id();
        auto targets = _collect_install_targets(rows, addon);
        _recover_interrupted_installs(targets, addon);

        for (auto& target : targets) {
            State s{target, entries_for(target.addon_path, addon, id)};
            if (_path_exists_or_link(s.e.staged) || _path_exists_or_link(s.e.old) ||
                _path_exists_or_link(s.e.absent))
                throw InstallStepError("插件安装事务临时目录发生冲突");
            states.push_back(s);
        }
        // The staged copies are independent of each other, so they are made side by side; the
        // first failure in target order is the one reported.
        std::vector<std::string> copy_errors(states.size());
        each_in_parallel(states.size(), [&](std::size_t i) {
            std::error_code ec;
            fs::copy(source_addon, states[i].e.staged, fs::copy_options::recursive, ec);
            // On disk before any rename: a power cut after the switch must not leave the
            // renamed folders holding empty or short files.
            if (!ec) platform::sync_tree(states[i].e.staged, ec);
            if (!ec) platform::sync_folder(states[i].target.addon_path, ec);
            if (ec) copy_errors[i] = platform::error_text_with_code(ec);
        });
        for (std::size_t i = 0; i < states.size(); ++i) {
            const auto& s = states[i];
            if (!copy_errors[i].empty())
                throw InstallStepError(
                    fmt::format("无法准备 {} 的新插件文件：{}", s.target.wow_type, copy_errors[i]));
            if (!is_regular_file_no_follow(s.e.staged /
                                           platform::path_from_utf8(fmt::format("{}.toc", addon))))
                throw InstallStepError(
                    fmt::format("{} 安装暂存缺少 {}.toc", s.target.wow_type, addon));
        }
        if (states.empty())
            throw InstallStepError(fmt::format("没有适合安装 {} 的游戏路径", addon));

        for (auto& s : states) {
            s.had_folder = _path_exists_or_link(s.e.current);
            if (s.had_folder) {
                std::error_code ec;
                rename_entry(s.e.current, s.e.old, ec);
                if (ec)
                    throw InstallStepError(
                        fmt::format("无法备份 {} 的旧插件目录，文件可能正被占用：{}",
                                    s.target.wow_type, platform::error_text_with_code(ec)));
                s.moved_old = true;
            } else {
                write_absent_marker(s.e.absent);
                s.wrote_absent = true;
            }
            std::error_code ec;
            rename_entry(s.e.staged, s.e.current, ec);
            if (ec)
                throw InstallStepError(fmt::format("无法启用 {} 的新插件目录：{}",
                                                   s.target.wow_type,
                                                   platform::error_text_with_code(ec)));
            s.new_in_place = true;
        }
        committed = true;
        // The renames reach the disk before the backups are removed; where they cannot, the
        // backups stay for the next check's recovery.
        for (const auto& s : states) {
            std::error_code ec;
            platform::sync_folder(s.target.addon_path, ec);
            if (ec) {
                renames_durable = false;
                log::warning("插件目录写入磁盘失败，旧版本备份留待下次检查清理: {}: {}",
                             path_text(s.target.addon_path), platform::error_text_with_code(ec));
            }
        }
        for (const auto& s : states)
            log::info("{} {} v{} 原子安装成功", s.target.wow_type, addon, version);
    } catch (...) {
        failure = std::current_exception();
    }

    bool rollback_failed = false;
    if (!committed) {
        for (auto it = states.rbegin(); it != states.rend(); ++it) {
            try {
                if (it->new_in_place) _remove_path(it->e.current);
                if (it->wrote_absent)
                    _remove_path(it->e.absent);
                else if (it->moved_old)
                    rename_or_throw(it->e.old, it->e.current);
            } catch (const std::exception& ex) {
                rollback_failed = true;
                log::setup_logging().write(log::Level::Critical,
                                           fmt::format("{} 安装回滚失败: {}", addon, ex.what()));
            }
        }
    }
    // After a failed rollback the entries stay as they are: a staged entry still exists (the
    // switch stopped before the last flavour's), so the next recovery rolls back again instead
    // of taking the backups for leftovers of a committed transaction.
    if (rollback_failed) std::rethrow_exception(failure);
    for (const auto& s : states) {
        try {
            if (_path_exists_or_link(s.e.staged)) _remove_path(s.e.staged);
        } catch (const std::exception& ex) {
            log::warning("清理插件安装暂存失败: {}", ex.what());
        }
    }
    if (failure) std::rethrow_exception(failure);
    if (!renames_durable) return;
    std::vector<std::string> cleanup_errors(states.size());
    each_in_parallel(states.size(), [&](std::size_t i) {
        try {
            if (_path_exists_or_link(states[i].e.old)) _remove_path(states[i].e.old);
            if (_path_exists_or_link(states[i].e.absent)) _remove_path(states[i].e.absent);
        } catch (const std::exception& ex) {
            cleanup_errors[i] = ex.what();
        }
    });
    for (const auto& error : cleanup_errors)
        if (!error.empty()) log::warning("插件已安装，但旧版本备份清理失败: {}", error);
}

}  // namespace varnel::addons
