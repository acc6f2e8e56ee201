#include "addons/addon_package.h"
#include "addons/name_text.h"

#include <zip.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "platform/text.h"

namespace varnel::addons {
namespace fs = std::filesystem;

namespace {

struct ArchiveCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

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
    int error = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(
        reinterpret_cast<const char*>(package_path.u8string().c_str()), ZIP_RDONLY, &error));
    if (!archive) fail("插件明文包不是有效 ZIP");
    zip_t* za = archive.get();

    int comment_len = 0;
    const char* comment = zip_get_archive_comment(za, &comment_len, ZIP_FL_ENC_RAW);
    if (comment && comment_len > 0) fail("插件明文 ZIP 不允许归档注释");

    zip_int64_t count = zip_get_num_entries(za, 0);
    if (count <= 0) fail("插件明文 ZIP 为空");
    if (static_cast<std::uint64_t>(count) > MAX_ADDON_FILES) fail("插件包文件数量超过限制");

    struct Member {
        zip_uint64_t index;
        std::vector<std::string> parts;
        bool folder;
        zip_uint64_t size;
    };
    std::vector<Member> members;
    members.reserve(static_cast<std::size_t>(count));
    std::set<std::string> folded_names;
    std::set<std::string> file_names, folder_names;  // folded, folders implied by deeper members too
    const std::string prefix = addon_s + "/";
    std::uint64_t total = 0;
    std::uint64_t files = 0;

    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw_name = zip_get_name(za, index, ZIP_FL_ENC_GUESS);
        std::string name = raw_name ? raw_name : "";
        if (name.empty() || name.find('\\') != std::string::npos || name.front() == '/' ||
            !name.starts_with(prefix))
            fail(fmt::format("插件包成员不在 {}/ 根目录: {}", addon_s, quote_name(name)));
        const bool folder = name.back() == '/';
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

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0)
            fail("插件明文包不是有效 ZIP");
        if (((attributes >> 16) & 0xF000) == 0xA000) fail("插件包不允许符号链接: " + name);

        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) != 0) fail("插件明文包不是有效 ZIP");
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            fail("插件明文 ZIP 不允许传统 ZIP 加密");
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE) ||
            static_cast<std::int64_t>(st.size) < 0 || static_cast<std::int64_t>(st.comp_size) < 0)
            fail("插件包成员长度无效");
        if (!folder) {
            ++files;
            total += st.size;
            if (st.size > 0 && st.comp_size == 0) fail("插件包成员压缩率异常: " + name);
            if (st.size > st.comp_size * MAX_COMPRESSION_RATIO)
                fail("插件包成员压缩率超过限制: " + name);
        }
        if (total > MAX_ADDON_UNCOMPRESSED_SIZE) fail("插件包解压后体积超过限制");
        members.push_back({index, std::move(parts), folder, st.size});
    }

    const std::string toc_name = addon_s + "/" + addon_s + ".toc";
    if (!folded_names.count(fold_case(toc_name))) fail("插件包缺少入口文件: " + toc_name);

    const fs::path root = extract_dir.lexically_normal();
    std::vector<char> buffer(1 << 20);
    for (const auto& m : members) {
        fs::path target = root;
        for (const auto& part : m.parts)
            target /= fs::path(std::u8string(part.begin(), part.end()));
        target = target.lexically_normal();
        auto rel = target.lexically_relative(root);
        if (rel.empty() || *rel.begin() == "..") fail("插件包成员逃逸解压目录");
        if (m.folder) {
            fs::create_directories(target);
            continue;
        }
        fs::create_directories(target.parent_path());
        std::unique_ptr<zip_file_t, FileCloser> in(zip_fopen_index(za, m.index, 0));
        if (!in) fail("插件明文包不是有效 ZIP");
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (!out)
            throw fs::filesystem_error("cannot create file", target,
                                       std::make_error_code(std::errc::io_error));
        std::uint64_t written = 0;
        while (true) {
            zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) fail("插件明文包不是有效 ZIP");
            if (n == 0) break;
            written += static_cast<std::uint64_t>(n);
            if (written > m.size) fail("插件包成员长度无效");
            out.write(buffer.data(), n);
        }
        out.close();
        if (!out)
            throw fs::filesystem_error("cannot write file", target,
                                       std::make_error_code(std::errc::io_error));
        if (written != m.size) fail("插件包成员长度无效");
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
        if (!readable || !valid_utf8(toc)) fail("无法读取插件 TOC: " + platform::path_text(toc_path));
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
