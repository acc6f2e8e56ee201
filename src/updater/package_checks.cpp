#include "updater/package_checks.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "selfupdate/handover_routines.h"
#include "updater/update_error.h"

namespace varnel::updater {

namespace fs = std::filesystem;

std::string select_package_executable(const fs::path& source,
                                      const std::string& current_executable_name) {
    std::vector<std::string> candidates;
    for (const std::string& name : {selfupdate::app_executable_name(), current_executable_name,
                                    selfupdate::legacy_executable_name()}) {
        if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
            candidates.push_back(name);
        }
    }
    for (const auto& name : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(source / name, ec)) return name;
    }
    throw UpdateError(fmt::format("更新包中缺少主程序: {} 或 {}", selfupdate::app_executable_name(),
                                  current_executable_name));
}

bool path_within(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end()) break;  // trailing separator
        if (i == inner.end() || *i != *o) return false;
    }
    return true;
}

namespace {

bool holds_a_file(const fs::path& folder) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) return true;
    }
    return false;
}

}  // namespace

void validate_paths(const fs::path& source, const fs::path& target,
                    const std::string& executable_name) {
    // canonical throws the system's not-found error for a missing folder.
    const fs::path src = fs::canonical(source);
    const fs::path dst = fs::canonical(target);
    if (!fs::is_directory(src) || !fs::is_directory(dst)) {
        throw UpdateError("更新源目录或安装目录无效");
    }
    if (path_within(src, dst) || path_within(dst, src)) {
        throw UpdateError("更新源目录与安装目录不能互相包含");
    }
    if (!holds_a_file(src)) throw UpdateError("更新包中没有文件");
    if (!fs::is_regular_file(src / executable_name)) {
        throw UpdateError(fmt::format("更新包中缺少主程序: {}", executable_name));
    }
    if (!fs::is_directory(src / "_internal")) {
        throw UpdateError("更新包中缺少完整的 _internal 运行库");
    }
    const std::string updater = selfupdate::updater_executable_name();
    if (!fs::is_regular_file(src / "_internal" / "updater" / updater)) {
        throw UpdateError(fmt::format("更新包中缺少独立更新器 {}", updater));
    }
}

}  // namespace varnel::updater
