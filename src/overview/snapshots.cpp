#include "overview/snapshots.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "overview/lua_reader.h"
#include "overview/lua_text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace varnel::overview {

namespace fs = std::filesystem;

std::string_view version_name(std::string_view version) {
    for (const auto& [key, name] : VERSIONS) {
        if (key == version) return name;
    }
    return version;
}

LuaValue Character::detail(std::string_view source) const {
    for (std::size_t i = 0; i < DETAIL_SOURCES.size(); ++i) {
        if (DETAIL_SOURCES[i] == source) return details[i];
    }
    return {};
}

LuaTable Character::setting(std::string_view name) const {
    for (std::size_t i = 0; i < SETTINGS_TABLES.size(); ++i) {
        if (SETTINGS_TABLES[i] == name) return settings[i];
    }
    return {};
}

std::vector<Character> characters_from_db(const LuaDocumentPtr& db, std::string_view version,
                                          std::string_view account, double saved_at) {
    const LuaTable root = db->root();
    const LuaTable player_info = root.table("playerInfo");
    const LuaTable money = root.table("MONEY");
    const LuaTable raid_cd = root.table("RaidCD");
    std::array<LuaTable, DETAIL_SOURCES.size()> detail_tables;
    for (std::size_t i = 0; i < DETAIL_SOURCES.size(); ++i) {
        detail_tables[i] = root.table(DETAIL_SOURCES[i]);
    }
    std::array<LuaTable, SETTINGS_TABLES.size()> settings;
    for (std::size_t i = 0; i < SETTINGS_TABLES.size(); ++i) {
        settings[i] = root.table(SETTINGS_TABLES[i]);
    }
    const LuaTable metadata = root.table("desktopOverview");
    const LuaTable realm_names = root.table("realmName");

    std::vector<LuaTable> sources = {player_info, money, raid_cd};
    sources.insert(sources.end(), detail_tables.begin(), detail_tables.end());

    std::set<std::int64_t> realms;
    for (const LuaTable& source : sources) {
        for (const LuaEntry& e : source) {
            if (e.key.is_integer()) realms.insert(e.key.as_integer());
        }
    }
    std::vector<Character> out;
    for (const std::int64_t realm : realms) {
        // Names compare by code point, which for UTF-8 is byte order.
        std::set<std::string_view> names;
        for (const LuaTable& source : sources) {
            for (const LuaEntry& e : source.table(realm)) {
                if (e.key.is_string()) names.insert(e.key.as_string());
            }
        }
        const std::string realm_text =
            text_of(realm_names.get(realm)).value_or(fmt::format("{}", realm));
        for (const std::string_view name : names) {
            Character c;
            c.version = version;
            c.account = account;
            c.realm_id = realm;
            c.realm = realm_text;
            c.name = name;
            c.info = player_info.table(realm).table(name);
            c.money = money.table(realm).table(name);
            for (const LuaEntry& e : raid_cd.table(realm).table(name)) {
                if (e.value.is_table()) c.raids.push_back(e.value.as_table());
            }
            c.saved_at = saved_at;
            c.metadata = metadata;
            for (std::size_t i = 0; i < DETAIL_SOURCES.size(); ++i) {
                c.details[i] = detail_tables[i].table(realm).get(name);
            }
            c.settings = settings;
            c.document = db;
            out.push_back(std::move(c));
        }
    }
    return out;
}

std::vector<LuaTable> active_raids(const Character& row, const ColumnSpec& spec, double now) {
    std::vector<LuaTable> out;
    const auto* id = std::get_if<std::int64_t>(&spec.id);
    if (id == nullptr) return out;
    for (const LuaTable& raid : row.raids) {
        const LuaValue fb = raid.get("fbId");
        if (!(fb.is_number() && numeric(fb) == static_cast<double>(*id))) continue;
        if (!(numeric(raid.get("endtime")) > now)) continue;
        if (spec.num != 0 && numeric(raid.get("num")) != spec.num) continue;
        if (spec.diff != 0 && numeric(raid.get("diff")) != spec.diff) continue;
        out.push_back(raid);
    }
    return out;
}

std::vector<LuaTable> active_raids(const Character& row, const ColumnSpec& spec) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return active_raids(row, spec, std::chrono::duration<double>(now).count());
}

namespace {

std::string utf8_name(const fs::path& p) {
    const auto u = p.u8string();
    return std::string(u.begin(), u.end());
}

// Folder names compare without regard to ASCII case, as on the players' systems.
bool name_less(const std::string& a, const std::string& b) {
    auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
    const auto cmp =
        std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                     [&](char x, char y) { return lower(x) < lower(y); });
    if (cmp) return true;
    const bool reverse =
        std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                     [&](char x, char y) { return lower(x) < lower(y); });
    return !reverse && a < b;
}

struct FileProblem {
    std::string text;
};

std::string system_text(const std::error_code& ec) { return platform::error_text(ec); }

}  // namespace

SnapshotStore::SnapshotStore() : SnapshotStore(Options{}) {}
SnapshotStore::SnapshotStore(Options options) : options_(std::move(options)) {}

std::vector<Character> SnapshotStore::read_file(const std::string& version,
                                                const std::string& account, const fs::path& file,
                                                Signature& signature) {
    std::error_code ec;
    auto stat = [&](Signature& out) {
        const auto mtime = platform::modified_time(file, ec);
        if (ec) throw FileProblem{"无法读取存档：" + system_text(ec)};
        const auto size = fs::file_size(file, ec);
        if (ec) throw FileProblem{"无法读取存档：" + system_text(ec)};
        out.mtime_ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count();
        out.size = size;
        return mtime;
    };
    const auto mtime = stat(signature);
    if (auto it = cache_.find({version, file});
        it != cache_.end() && it->second.signature == signature) {
        return it->second.characters;
    }
    if (signature.size > MAX_SAVED_VARIABLES_BYTES) throw FileProblem{"存档超过 64MB"};
    if (options_.before_read) options_.before_read(file);
    std::this_thread::sleep_for(options_.stability_wait);
    ++files_read_;
    // Opened shared for renames and deletion, so the game can save while the file is read;
    // a file that grew meanwhile shows in its size.
    std::string bytes = platform::read_whole_file(file, ec);
    if (ec) throw FileProblem{"无法读取存档：" + system_text(ec)};
    Signature after;
    stat(after);
    if (!(after == signature) || bytes.size() != signature.size) {
        throw FileProblem{"存档正在写入，下次刷新重试"};
    }
    LuaDocumentPtr doc;
    try {
        // The document keeps the text, so its strings need no copies.
        doc = read_saved_variables(std::move(bytes));
    } catch (const LuaDataError& e) {
        throw FileProblem{e.what()};
    }
    const auto sys = std::chrono::file_clock::to_sys(mtime);
    const double saved_at = std::chrono::duration<double>(sys.time_since_epoch()).count();
    return characters_from_db(doc, version, account, saved_at);
}

ScanResult SnapshotStore::scan(const addons::PathRows& paths) {
    ScanResult result;
    files_read_ = 0;
    for (auto& [key, entry] : cache_) entry.present = false;
    for (const auto& [version, record] : paths) {
        const fs::path& wtf = record.wtfPath;
        if (wtf.empty()) continue;
        const std::string flavour(version_name(version));
        std::error_code ec;
        std::vector<std::pair<std::string, fs::path>> accounts;
        {
            fs::directory_iterator it(wtf, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                accounts.emplace_back(utf8_name(it->path().filename()), it->path());
            }
        }
        if (ec) {
            result.problems.push_back(flavour + "：无法读取账号文件夹：" + system_text(ec));
            for (auto& [cache_key, entry] : cache_) {
                if (cache_key.first != version) continue;
                if (cache_key.second.parent_path().parent_path().parent_path() != wtf) continue;
                entry.present = true;
                result.characters.insert(result.characters.end(), entry.characters.begin(),
                                         entry.characters.end());
            }
            continue;
        }
        std::sort(accounts.begin(), accounts.end(),
                  [](const auto& a, const auto& b) { return name_less(a.first, b.first); });
        for (const auto& [account, folder] : accounts) {
            const fs::path file = folder / "SavedVariables" / "Corvane.lua";
            std::error_code status_ec;
            if (!fs::is_regular_file(file, status_ec)) continue;
            const CacheKey cache_key{version, file};
            if (auto it = cache_.find(cache_key); it != cache_.end()) it->second.present = true;
            Signature signature;
            try {
                std::vector<Character> characters = read_file(version, account, file, signature);
                Entry& entry = cache_[cache_key];
                entry.signature = signature;
                entry.characters = characters;
                entry.present = true;
                result.characters.insert(result.characters.end(),
                                         std::make_move_iterator(characters.begin()),
                                         std::make_move_iterator(characters.end()));
            } catch (const FileProblem& problem) {
                result.problems.push_back(flavour + " / " + account + "：" + problem.text);
                if (auto it = cache_.find(cache_key); it != cache_.end()) {
                    result.characters.insert(result.characters.end(), it->second.characters.begin(),
                                             it->second.characters.end());
                }
            }
        }
    }
    std::erase_if(cache_, [](const auto& item) { return !item.second.present; });
    return result;
}

}  // namespace varnel::overview
