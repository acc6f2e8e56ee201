#include "selfupdate/package_unpack.h"
#include "platform/text.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app/zip_members.h"

#include <fmt/format.h>

namespace varnel::selfupdate {

namespace fs = std::filesystem;

std::size_t extract_package(const fs::path& archive, const fs::path& destination) {
    fs::remove_all(destination);
    fs::create_directories(destination);

    std::optional<zip::Archive> zip;
    try {
        zip.emplace(archive);
    } catch (const zip::Error& e) {
        throw UnpackError(fmt::format("无法打开更新包: {}", e.what()));
    }
    std::size_t written = 0;
    for (std::uint64_t i = 0; i < zip->count(); ++i) {
        zip::Member member;
        try {
            member = zip->member(i);
        } catch (const zip::Error&) {
            continue;  // an entry without a name or facts is skipped like an unsafe one
        }
        const std::string& name = member.name;
        // Members that would leave the folder are skipped, not refused.
        const auto parts = zip::safe_parts(name);
        if (!parts || parts->empty()) continue;
        const fs::path target = zip::below(destination, *parts);
        if (member.folder) {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        zip::Streamed done;
        try {
            done = zip->extract(member, member.size, target);
        } catch (const zip::Error& e) {
            if (e.stage == zip::Error::Stage::read)
                throw UnpackError(fmt::format("更新包成员 {} 已损坏: {}", name, e.what()));
            throw UnpackError(fmt::format("无法读取更新包成员 {}: {}", name, e.what()));
        } catch (const fs::filesystem_error&) {
            throw UnpackError(fmt::format("无法写入 {}", platform::path_text(target)));
        }
        if (done.over_cap || done.bytes != member.size)
            throw UnpackError(fmt::format("更新包成员 {} 已损坏: 长度与声明不符", name));
        if (member.executable()) {
            fs::permissions(target,
                            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add);
        }
        ++written;
    }
    return written;
}

}  // namespace varnel::selfupdate
