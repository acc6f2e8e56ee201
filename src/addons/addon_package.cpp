#include "addons/addon_package.h"
#include "addons/name_text.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "app/zip_members.h"
#include "platform/text.h"

namespace varnel::addons {
namespace fs = std::filesystem;

namespace {

std::vector<std::string> split_parts(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            parts.emplace_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

[[noreturn]] void fail(const std::string& message) { throw AddonPackageError(message); }

}  // namespace

void _validate_windows_zip_part(std::string_view part) {
    if (part.empty() || part == "." || part == ".." || part.find(':') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
        fail("插件包包含不安全路径段: " + quote_name(part));
    if (part.back() == ' ' || part.back() == '.')
        fail("插件包包含 Windows 歧义路径: " + quote_name(part));
    std::string stem(part.substr(0, part.find('.')));
    for (auto& c : stem)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    bool reserved = stem == "AUX" || stem == "CON" || stem == "NUL" || stem == "PRN";
    if (stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) &&
        stem[3] >= '1' && stem[3] <= '9')
        reserved = true;
    if (reserved) fail("插件包包含 Windows 保留文件名: " + quote_name(part));
}

std::string toc_version_line(std::string_view text, bool* found) {
    constexpr std::string_view marker = "## Version:";
    *found = false;
    std::size_t line = 0;
    while (line <= text.size()) {
        std::size_t end = text.find('\n', line);
        if (end == std::string_view::npos) end = text.size();
        if (text.substr(line, end - line).starts_with(marker)) {
            *found = true;
            std::size_t i = line + marker.size();
            auto blank = [](char c) {
                return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
            };
            while (i < text.size() && blank(text[i])) ++i;
            std::size_t stop = text.find('\n', i);
            std::string_view value =
                text.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i);
            while (!value.empty() && blank(value.back())) value.remove_suffix(1);
            return std::string(value);
        }
        line = end + 1;
    }
    return {};
}

fs::path extract_validated_addon_zip(const fs::path& package_path, const fs::path& extract_dir,
                                     std::string_view addon, std::string_view expected_version) {
    const std::string addon_s(addon);
    std::optional<zip::Archive> archive;
    try {
        archive.emplace(package_path);
    } catch (const zip::Error&) {
        fail("插件明文包不是有效 ZIP");
    }
    if (!archive->comment().empty()) fail("插件明文 ZIP 不允许归档注释");

    const std::uint64_t count = archive->count();
    if (count == 0) fail("插件明文 ZIP 为空");
    if (count > MAX_ADDON_FILES) fail("插件包文件数量超过限制");

    struct Member {
        zip::Member entry;
        std::vector<std::string> parts;
    };
    std::vector<Member> members;
    members.reserve(static_cast<std::size_t>(count));
    std::set<std::string> folded_names;
    std::set<std::string> file_names,
        folder_names;  // folded, folders implied by deeper members too
    const std::string prefix = addon_s + "/";
    std::uint64_t total = 0;
    std::uint64_t files = 0;

    for (std::uint64_t i = 0; i < count; ++i) {
        zip::Member entry;
        try {
            entry = archive->member(i);
        } catch (const zip::Error&) {
            fail("插件明文包不是有效 ZIP");
        }
        const std::string& name = entry.name;
        if (name.empty() || name.find('\\') != std::string::npos || name.front() == '/' ||
            !name.starts_with(prefix))
            fail(fmt::format("插件包成员不在 {}/ 根目录: {}", addon_s, quote_name(name)));
        const bool folder = entry.folder;
        std::string bare = folder ? name.substr(0, name.size() - 1) : name;
        auto parts = split_parts(bare);
        if (parts.empty() || parts.front() != addon_s)
            fail("插件包根目录名称不正确: " + quote_name(name));
        for (const auto& part : parts) _validate_windows_zip_part(part);
        if (!folded_names.insert(fold_case(bare)).second)
            fail("插件包包含重复或大小写冲突成员: " + name);
        // A name that is a file in one member and a folder in another (explicit, or implied by
        // a deeper member) cannot be extracted either: the same conflict, in either order.
        {
            std::string prefix_path;
            for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
                prefix_path += (p ? "/" : "") + parts[p];
                const std::string folded = fold_case(prefix_path);
                if (file_names.count(folded)) fail("插件包包含重复或大小写冲突成员: " + name);
                folder_names.insert(folded);
            }
            const std::string folded = fold_case(bare);
            if (folder) {
                folder_names.insert(folded);
            } else {
                if (folder_names.count(folded)) fail("插件包包含重复或大小写冲突成员: " + name);
                file_names.insert(folded);
            }
        }

        if (entry.symlink()) fail("插件包不允许符号链接: " + name);
        if (entry.encrypted) fail("插件明文 ZIP 不允许传统 ZIP 加密");
        if (!entry.sizes_known) fail("插件包成员长度无效");
        if (!folder) {
            ++files;
            total += entry.size;
            if (entry.size > 0 && entry.compressed_size == 0) fail("插件包成员压缩率异常: " + name);
            if (entry.size > entry.compressed_size * MAX_COMPRESSION_RATIO)
                fail("插件包成员压缩率超过限制: " + name);
        }
        if (total > MAX_ADDON_UNCOMPRESSED_SIZE) fail("插件包解压后体积超过限制");
        members.push_back({std::move(entry), std::move(parts)});
    }

    const std::string toc_name = addon_s + "/" + addon_s + ".toc";
    if (!folded_names.count(fold_case(toc_name))) fail("插件包缺少入口文件: " + toc_name);

    const fs::path root = extract_dir.lexically_normal();
    for (const auto& m : members) {
        fs::path target;
        try {
            target = zip::below(root, m.parts);
        } catch (const std::invalid_argument&) {
            fail("插件包成员逃逸解压目录");
        }
        if (m.entry.folder) {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        zip::Streamed done;
        try {
            done = archive->extract(m.entry, m.entry.size, target);
        } catch (const zip::Error&) {
            fail("插件明文包不是有效 ZIP");
        }
        if (done.over_cap || done.bytes != m.entry.size) fail("插件包成员长度无效");
    }

    const fs::path toc_path =
        root / fs::path(std::u8string(addon.begin(), addon.end())) /
        fs::path(std::u8string(toc_name.begin() + prefix.size(), toc_name.end()));
    std::string toc;
    {
        std::error_code ec;
        bool readable = fs::is_regular_file(toc_path, ec);
        if (readable) {
            std::ifstream in(toc_path, std::ios::binary);
            readable = static_cast<bool>(in);
            if (readable) toc.assign(std::istreambuf_iterator<char>(in), {});
        }
        if (!readable || !valid_utf8(toc))
            fail("无法读取插件 TOC: " + platform::path_text(toc_path));
    }
    std::string_view text = toc;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    bool found = false;
    std::string actual = toc_version_line(text, &found);
    if (!found || actual != expected_version)
        fail(fmt::format("插件 TOC 版本不一致: 期望 {}, 实际 {}", expected_version,
                         found ? actual : std::string("缺失")));
    if (files == 0) fail("插件包没有可安装文件");
    return root / fs::path(std::u8string(addon.begin(), addon.end()));
}

}  // namespace varnel::addons
