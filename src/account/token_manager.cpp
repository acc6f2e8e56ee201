#include "account/token_manager.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "app/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace varnel::account {
namespace fs = std::filesystem;
namespace {

using Json = nlohmann::ordered_json;

constexpr auto kOwnerFile = fs::perms::owner_read | fs::perms::owner_write;

// The whole file; nothing when it does not exist. Other failures throw.
std::optional<std::string> read_whole(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec) && !ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw fs::filesystem_error("cannot open", file, std::make_error_code(std::errc::io_error));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw fs::filesystem_error("cannot read", file, std::make_error_code(std::errc::io_error));
    return std::move(text).str();
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Rewrites the file in place, readable by its owner only.
void write_whole(const fs::path& file, std::string_view data) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            throw fs::filesystem_error("cannot open for writing", file,
                                       std::make_error_code(std::errc::io_error));
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        out.flush();
        if (!out)
            throw fs::filesystem_error("cannot write", file,
                                       std::make_error_code(std::errc::io_error));
    }
    fs::permissions(file, kOwnerFile, fs::perm_options::replace);
}

// token.json as an object: a missing file and text that is no JSON object both read as {}.
Json read_store(const fs::path& file) {
    const auto text = read_whole(file);
    if (!text) return Json::object();
    Json value = Json::parse(*text, nullptr, false);
    return value.is_object() ? value : Json::object();
}

void write_store(const fs::path& file, const Json& store) {
    write_whole(file, store.dump(4, ' ', true));
}

// A new key file, owner-only from its first moment. Whatever already stands in its place, a
// link included, makes this throw, so the key is never written through a link to elsewhere.
void create_key_file(const fs::path& file, std::string_view key) {
    std::error_code ec;
    platform::File out = platform::File::open(file, platform::File::Mode::CreateNewOwnerOnly, ec);
    if (!ec) out.write_all(key, ec);
    if (!ec) out.close(ec);
    if (ec) throw fs::filesystem_error("cannot create the key file", file, ec);
}

}  // namespace

TokenManager::TokenManager(fs::path folder, std::string token_file, std::string key_file)
    : folder_(std::move(folder)), token_path_(folder_ / token_file), key_path_(folder_ / key_file) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec)
        log::error("无法创建token目录 {}：{}", platform::path_text(folder_),
                   platform::error_text(ec));
    else
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
    set_up_cipher();
}

TokenManager& TokenManager::shared(const fs::path& folder, const std::string& token_file,
                                   const std::string& key_file) {
    static TokenManager store(folder, token_file, key_file);
    return store;
}

fs::path TokenManager::default_folder() { return platform::roaming_data_folder() / "VarnelVIP"; }

void TokenManager::set_up_cipher() {
    log::info("正在获取加密器");
    auto make_new = [this] {
        std::string key = Fernet::generate_key();
        create_key_file(key_path_, key);
        return std::make_unique<Fernet>(key);
    };
    try {
        const auto key = read_whole(key_path_);
        // A line end added by hand does not make the key unusable.
        cipher_ = key ? std::make_unique<Fernet>(trim(*key)) : make_new();
        return;
    } catch (const std::exception& e) {
        log::warning("密钥文件不可用，将重新生成：{}", e.what());
    }
    try {
        std::error_code ec;
        fs::remove(key_path_, ec);
        cipher_ = make_new();
    } catch (const std::exception& e) {
        cipher_.reset();
        log::error("无法生成新的密钥：{}", e.what());
    }
}

bool TokenManager::save_token(std::string_view token, const std::optional<std::string>& username) {
    std::lock_guard lock(mutex_);
    if (!cipher_) {
        log::error("加密器初始化失败，无法保存token");
        return false;
    }
    Json store = read_store(token_path_);
    const std::string encrypted = cipher_->encrypt(token);
    if (username) {
        if (!store.contains("tokens") || !store["tokens"].is_object())
            store["tokens"] = Json::object();
        store["tokens"][*username] = encrypted;
    } else {
        store["token"] = encrypted;
    }
    write_store(token_path_, store);
    return true;
}

std::optional<std::string> TokenManager::get_token(const std::optional<std::string>& username) {
    std::lock_guard lock(mutex_);
    log::info("正在获取token");
    try {
        const Json store = read_store(token_path_);
        const Json* entry = nullptr;
        if (username && store.contains("tokens") && store["tokens"].is_object() &&
            store["tokens"].contains(*username))
            entry = &store["tokens"][*username];
        else if (store.contains("token"))
            entry = &store["token"];
        if (!entry || entry->is_null() ||
            (entry->is_string() && entry->get_ref<const std::string&>().empty())) {
            log::info("没有token");
            return std::string();
        }
        if (!cipher_) {
            log::error("加密器初始化失败，无法获取token");
            return std::string();
        }
        log::info("token获取成功");
        if (!entry->is_string()) throw FernetError("stored token is not text");
        return cipher_->decrypt(entry->get_ref<const std::string&>());
    } catch (const std::exception& e) {
        // The reason names no token content: Fernet and file errors only.
        log::error("token获取失败：{}", e.what());
        try {
            clear_locked(username);
        } catch (const std::exception& clear_error) {
            log::error("无法删除失效的token：{}", clear_error.what());
        }
        return std::nullopt;
    }
}

void TokenManager::clear_token(const std::optional<std::string>& username) {
    std::lock_guard lock(mutex_);
    clear_locked(username);
}

void TokenManager::clear_locked(const std::optional<std::string>& username) {
    Json store = read_store(token_path_);
    if (username && store.contains("tokens") && store["tokens"].is_object() &&
        store["tokens"].contains(*username))
        store["tokens"].erase(*username);
    else
        store.erase("token");
    write_store(token_path_, store);
}

}  // namespace varnel::account
