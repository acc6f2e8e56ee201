#include "selfupdate/package_unpack.h"
#include "platform/text.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace varnel::selfupdate {

namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The member's path parts, or nothing when the member must be skipped.
std::optional<std::vector<std::string>> safe_parts(std::string name) {
    for (auto& c : name) {
        if (c == '\\') c = '/';
    }
    if (name.empty() || name.front() == '/') return std::nullopt;
    if (name.size() >= 2 && name[1] == ':') return std::nullopt;  // "C:..." drive
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        std::string part =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return std::nullopt;
        if (part.find(':') != std::string::npos) return std::nullopt;  // drive or stream name
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return parts;
}

}  // namespace

std::size_t extract_package(const fs::path& archive, const fs::path& destination) {
    fs::remove_all(destination);
    fs::create_directories(destination);

    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> zip(
        zip_open(platform::path_text(archive).c_str(), ZIP_RDONLY, &error));
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        std::string why = zip_error_strerror(&e);
        zip_error_fini(&e);
        throw UnpackError(fmt::format("无法打开更新包: {}", why));
    }
    std::size_t written = 0;
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    std::vector<char> buffer(64 * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw_name =
            zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw_name) continue;
        std::string name = raw_name;
        auto parts = safe_parts(name);
        if (!parts || parts->empty()) continue;
        fs::path target = destination;
        for (const auto& p : *parts) target /= fs::path(std::u8string(p.begin(), p.end()));

        if (name.back() == '/' || name.back() == '\\') {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        std::unique_ptr<zip_file_t, FileCloser> member(
            zip_fopen_index(zip.get(), static_cast<zip_uint64_t>(i), 0));
        if (!member) {
            throw UnpackError(
                fmt::format("无法读取更新包成员 {}: {}", name, zip_strerror(zip.get())));
        }
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out) throw UnpackError(fmt::format("无法写入 {}", platform::path_text(target)));
        for (;;) {
            zip_int64_t n = zip_fread(member.get(), buffer.data(), buffer.size());
            if (n < 0) {
                throw UnpackError(
                    fmt::format("更新包成员 {} 已损坏: {}", name, zip_file_strerror(member.get())));
            }
            if (n == 0) break;
            out.write(buffer.data(), n);
        }
        out.close();
        if (!out) throw UnpackError(fmt::format("无法写入 {}", platform::path_text(target)));
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip.get(), static_cast<zip_uint64_t>(i), 0, &opsys,
                                             &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0100)) {
            fs::permissions(target,
                            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add);
        }
        ++written;
    }
    return written;
}

}  // namespace varnel::selfupdate
