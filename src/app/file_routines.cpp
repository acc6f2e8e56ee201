#include "app/file_routines.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "app/log.h"
#include "platform/files.h"
#include "platform/text.h"

namespace varnel {

namespace fs = std::filesystem;
using platform::path_text;

namespace {

std::string err(const std::error_code& ec) { return platform::error_text(ec); }

std::string random_suffix() {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789_";
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string s(8, ' ');
    for (auto& c : s) c = kAlphabet[pick(engine)];
    return s;
}

// Windows refuses to replace a file while anyone has it open (the game reading its add-on
// list, a virus scanner, another reader of ours): readers hold such files for a moment, so the
// replacement is retried for a while before the refusal counts.
void replace_when_free(const fs::path& from, const fs::path& to, std::error_code& ec) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kPatience = std::chrono::seconds(3);
    const auto give_up = Clock::now() + kPatience;
    auto pause = std::chrono::milliseconds(2);
    for (;;) {
        platform::replace_file(from, to, ec);
        if (platform::classify(ec) != platform::FileError::AccessDenied || Clock::now() >= give_up)
            return;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

void atomic_write(const fs::path& path, std::string_view data) {
    fs::path target = fs::absolute(path);
    fs::path folder = target.parent_path();
    fs::create_directories(folder);

    std::error_code ec;
    platform::File out;
    fs::path temp;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path name = ".";
        name += target.filename();
        name += ".";
        name += random_suffix();
        name += ".tmp";
        temp = folder / name;
        out = platform::File::open(temp, platform::File::Mode::CreateNew, ec);
        if (platform::classify(ec) != platform::FileError::AlreadyExists) break;
    }
    if (ec) throw fs::filesystem_error("cannot create a temporary file", temp, ec);

    try {
        out.write_all(data, ec);
        if (!ec) out.sync(ec);
        std::error_code close_ec;
        out.close(close_ec);
        if (!ec) ec = close_ec;
        if (ec) throw fs::filesystem_error("cannot write a temporary file", temp, ec);
        replace_when_free(temp, target, ec);
        if (ec) throw fs::filesystem_error("cannot replace the file", temp, target, ec);
    } catch (...) {
        std::error_code ignored;
        out.close(ignored);
        if (platform::exists_no_follow(temp)) platform::remove_file(temp, ignored);
        throw;
    }
    // The rename is durable once the folder is; a failure here loses nothing already written.
    std::error_code ignored;
    platform::sync_folder(folder, ignored);
}

}  // namespace

void delete_file(const fs::path& path) {
    const std::string shown = path_text(path);
    try {
        std::error_code ec;
        platform::LinkKind kind = platform::link_kind(path, ec);
        // A dangling link is still an entry to remove, so existence is tested on the entry itself.
        if (!platform::exists_no_follow(path)) {
            log::info("错误: {} 文件夹或文件不存在", shown);
            return;
        }
        if (kind == platform::LinkKind::Symlink) {
            platform::remove_link(path, ec);
            if (ec)
                log::error("删除符号链接 {} 时发生错误: {}", shown, err(ec));
            else
                log::info("符号链接 {} 已成功删除", shown);
            return;
        }
        std::error_code dir_ec;
        if (kind == platform::LinkKind::Junction || fs::is_directory(path, dir_ec)) {
            platform::remove_tree(path, ec);
            if (!ec) {
                log::info("文件夹已删除: {}", shown);
                return;
            }
            std::error_code kind_ec;
            if (platform::link_kind(path, kind_ec) == platform::LinkKind::Junction) {
                // The tree removal refuses a junction; remove the junction itself instead.
                std::error_code e2;
                platform::remove_link(path, e2);
                if (e2)
                    log::error("二次删除符号链接失败: {}", err(e2));
                else
                    log::info("通过二次处理删除符号链接 {}", shown);
                return;
            }
            log::error("删除文件夹 {} 时发生错误: {}", shown, err(ec));
            return;
        }
        platform::remove_file(path, ec);
        if (!ec)
            log::info("文件 {} 已成功删除", shown);
        else if (platform::classify(ec) == platform::FileError::NotFound)
            log::error("文件 {} 不存在", shown);
        else if (platform::classify(ec) == platform::FileError::AccessDenied)
            log::error("没有权限删除文件 {}", shown);
        else
            log::error("删除文件 {} 时发生错误: {}", shown, err(ec));
    } catch (const std::exception& e) {
        log::error("删除文件 {} 时发生错误: {}", shown, e.what());
    } catch (...) {
        log::error("删除文件 {} 时发生错误: {}", shown, "unknown error");
    }
}

void _atomic_write_text(const fs::path& path, std::string_view text) { atomic_write(path, text); }

void _atomic_write_bytes(const fs::path& path, std::string_view data) { atomic_write(path, data); }

std::string GetFileType(const std::string& file_name) {
    std::string name = platform::path_text(platform::path_from_utf8(file_name).filename());
    std::size_t dot = name.rfind('.');
    std::size_t start = name.find_first_not_of('.');
    if (dot == std::string::npos || start == std::string::npos || dot < start) return "";
    return platform::fold_case(name.substr(dot));
}

std::string GetFileName(const std::string& file_name) {
    std::string name = platform::path_text(platform::path_from_utf8(file_name).filename());
    std::size_t dot = name.rfind('.');
    std::size_t start = name.find_first_not_of('.');
    if (dot == std::string::npos || start == std::string::npos || dot < start) return file_name;
    return file_name.substr(0, file_name.size() - (name.size() - dot));
}

}  // namespace varnel
