#include "sample_install/sample_install.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

namespace varnel::sample {
namespace fs = std::filesystem;

namespace {

struct FlavourRow {
    std::string_view key, folder, executable;
};
constexpr std::array<FlavourRow, 6> kTable = {{
    {"forever", "_classic_beta_", "WowB.exe"},
    {"retail", "_retail_", "Wow.exe"},
    {"classic", "_classic_", "WowClassic.exe"},
    {"titan", "_classic_titan_", "WowClassic.exe"},
    {"anniversary", "_anniversary_", "WowClassic.exe"},
    {"era", "_classic_era_", "WowClassic.exe"},
}};

const FlavourRow& row(std::string_view wowType) {
    for (const auto& r : kTable)
        if (r.key == wowType) return r;
    throw std::invalid_argument(fmt::format("unknown flavour: {}", wowType));
}

// A raid the flavour's overview lists, with its bosses.
struct Raid {
    std::int64_t id;
    int size, difficulty;
    std::string_view name;
    std::array<std::string_view, 4> bosses;
};

const Raid& raid_of(std::string_view wowType) {
    static const Raid retail{2657,
                             20,
                             16,
                             "尼鲁巴尔王宫",
                             {"噬灭者乌格拉克斯", "血缚恐魔", "苏雷吉队长席克兰", "拉夏南"}};
    static const Raid titan{
        533, 25, 4, "纳克萨玛斯", {"阿努布雷坎", "黑女巫法琳娜", "迈克斯纳", "克尔苏加德"}};
    static const Raid era{409, 40, 9, "熔火之心", {"鲁西弗隆", "玛格曼达", "加尔", "拉格纳罗斯"}};
    static const Raid classic{
        1008, 10, 3, "魔古山宝库", {"石头守卫", "受诅者魔封", "缚灵者戈拉亚", "伊拉贡"}};
    if (wowType == "era") return era;
    if (wowType == "titan" || wowType == "anniversary") return titan;
    if (wowType == "classic") return classic;
    return retail;
}

void write_bytes(const fs::path& file, std::string_view bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

LuaTable& sub(LuaTable& t, const LuaKey& key) {
    if (LuaTable* found = t.find_table(key)) return *found;
    t.set(key, LuaTable{});
    return *t.find_table(key);
}

// Per-character data under [realm][name] of `source`.
LuaTable& slot(LuaTable& root, std::string_view source, const SampleCharacter& c) {
    return sub(sub(sub(root, std::string(source)), c.realm_id), c.name);
}

void set_char_value(LuaTable& root, std::string_view source, const SampleCharacter& c,
                    LuaValue value) {
    sub(sub(root, std::string(source)), c.realm_id).set(c.name, std::move(value));
}

}  // namespace

const std::vector<std::string> kAllFlavours = {"forever", "retail",      "classic",
                                               "titan",   "anniversary", "era"};

std::string_view flavour_folder(std::string_view wowType) { return row(wowType).folder; }
std::string_view flavour_executable(std::string_view wowType) { return row(wowType).executable; }

fs::path SampleInstall::flavour_dir(std::string_view wowType) const {
    return root / std::string(flavour_folder(wowType));
}

fs::path SampleInstall::saved_variables(std::string_view wowType, std::string_view account,
                                        std::string_view file) const {
    return flavour_dir(wowType) / "WTF" / "Account" / std::string(account) / "SavedVariables" /
           std::string(file);
}

std::vector<SampleAccount> default_accounts() {
    return {
        {"ZHANGSAN#1",
         {{1001, "阿拉希", "雪落无声", "MAGE", 80, 615.5, 182345, {}},
          {1001, "阿拉希", "Thrall", "SHAMAN", 80, 608.25, 9120, {}},
          {1002, "Firemaw", "圣光之愿", "PALADIN", 72, 540.125, 35, {}}}},
        {"ZHANGSAN#2",
         {{1001, "阿拉希", "暗影步", "ROGUE", 80, 611.0, 45210, {}},
          {1001, "阿拉希", "Élune", "PRIEST", 80, 603.75, 780, {}}}},
        {"LISI",
         {{1002, "Firemaw", "Grommash", "WARRIOR", 80, 620.0, 1250003, {}},
          {1002, "Firemaw", "小德鲁伊", "DRUID", 65, 410.5, 0, {}}}},
    };
}

LuaTable corvane_table(const SampleAccount& account, std::string_view wowType, std::int64_t now,
                       int generation) {
    const Raid& raid = raid_of(wowType);
    const std::int64_t week_reset = now - now % (7 * 86400) + 7 * 86400 + 4 * 3600;
    LuaTable db;
    // The add-on's own order of its blocks; every block is present even when empty.
    for (const char* block : {"PlayerItemsLevel", "playerInfo", "FBCD", "Money", "QuestCD",
                              "tradeSkillCooldown", "equip", "realmName", "bag", "RaidCD", "MONEY",
                              "worldBossCD", "roleOverviewNote", "buffCD", "legendaryCloak"})
        db.set(block, LuaTable{});

    int index = 0;
    for (const auto& c : account.characters) {
        const int i = index++;
        sub(db, "PlayerItemsLevel").set(c.name + "-" + c.realm, c.item_level);
        slot(db, "playerInfo", c)
            .set("class", c.class_token)
            .set("talent", 1 + i % 3)
            .set("iLevel", c.item_level)
            .set("level", c.level)
            .set("race", i % 2 ? "兽人" : "人类")
            .set("faction", i % 2 ? "Horde" : "Alliance")
            .set("lastLogin", now - 3600 * (i + 1) + generation);
        sub(sub(db, "Money"), c.realm_id).set(c.name, c.money * 10000 + generation * 137);
        slot(db, "FBCD", c).set("lastReset", week_reset - 7 * 86400).set("count", i);
        sub(db, "realmName").set(c.realm_id, c.realm);

        LuaTable& money = slot(db, "MONEY", c);
        money.set("money", c.money + generation * 137);
        money.set(3008, LuaTable{}
                            .set("count", 1250 + 40 * i + 15 * generation)
                            .set("weekCount", 200 + generation)
                            .set("weekMax", 800)
                            .set("weekResetAt", week_reset)
                            .set("weekTimestamp", now - 600 + generation)
                            .set("name", "神勇石")
                            .set("isItem", false));
        money.set(2245, LuaTable{}
                            .set("count", 3 + i)
                            .set("name", "飞珑石")
                            .set("isItem", true)
                            .set("quest", i % 2 == 0));
        money.set("skill", LuaTable{}
                               .set(171, LuaTable{}.set("level", 100).set("isMain", true))
                               .set(182, LuaTable{}.set("level", 87 - i).set("isMain", true))
                               .set(185, LuaTable{}.set("level", 50).set("isMain", false)));
        money.set("xp", LuaTable{}
                            .set("per", 0.35 + 0.01 * i)
                            .set("perNow", c.level >= 80 ? 0.0 : 0.125)
                            .set("time", now - 120)
                            .set("resting", i % 2 == 0)
                            .set("isPanda", wowType == "classic"));

        LuaTable kills;
        const int killed = c.raid_kills.value_or((i + generation) % 5);
        for (std::size_t b = 0; b < raid.bosses.size(); ++b)
            kills.push(LuaTable{}
                           .set("name", std::string(raid.bosses[b]))
                           .set("isKilled", static_cast<int>(b) < killed));
        slot(db, "RaidCD", c)
            .push(LuaTable{}
                      .set("fbId", raid.id)
                      .set("num", raid.size)
                      .set("diff", raid.difficulty)
                      .set("endtime", week_reset)
                      .set("killNum", std::min<int>(killed, 4))
                      .set("bossSum", 4)
                      .set("killInfo", std::move(kills))
                      .set("name", std::string(raid.name)))
            .push(LuaTable{}
                      .set("fbId", raid.id)
                      .set("num", raid.size)
                      .set("diff", raid.difficulty + 1)
                      .set("endtime", now - 86400)  // an expired lockout
                      .set("killNum", 0)
                      .set("bossSum", 0)
                      .set("name", std::string(raid.name)));

        slot(db, "bag", c)
            .set("faction", LuaTable{}.set(2590, LuaTable{}
                                                     .set("standingID", 4 + i % 5)
                                                     .set("currentValue", 1200 + 100 * i)
                                                     .set("maxValue", 2500)
                                                     .set("name", "多恩诺加尔议会")))
            .set("slots", 120 - i);
        slot(db, "tradeSkillCooldown", c)
            .set("alchemy_transmute",
                 LuaTable{}.set("endtime", now + 3600 * (i + 1)).set("ready", false))
            .set("inscription_dadiaowen", LuaTable{}.set("endtime", 0).set("ready", true));
        slot(db, "QuestCD", c)
            .set("zhubao", LuaTable{}.set("endtime", now + 20000).set("count", 2))
            .set("cooking", LuaTable{}.set("endtime", now - 60).set("notFinish", true))
            .set("fish", LuaTable{}.set("endtime", now + 5000));
        slot(db, "worldBossCD", c)
            .set("worldboss", LuaTable{}.set("endtime", week_reset).set("count", 1));
        slot(db, "buffCD", c).set(std::int64_t{444959}, LuaTable{}.set("endtime", now + 1800 + i));
        slot(db, "equip", c)
            .push("item:212065::::::::80")
            .push("item:212064::::::::80")
            .push(LuaTable{}
                      .set("link", "|cffa335ee|Hitem:212063::::::::80|h[虚空之刃]|h|r")
                      .set("slot", 16));
        set_char_value(
            db, "legendaryCloak", c,
            fmt::format("|cffff8000|Hitem:235499::|h[雷什，弃誓者之装]|h|r 等级 {}", 10 + i));
        set_char_value(db, "roleOverviewNote", c,
                       fmt::format("{}：周三清本\n\"{}\"\\备注\t{}", i == 0 ? "主号" : "小号",
                                   c.class_token, generation));
    }

    db.set("options", LuaTable{}
                          .set("roleOverviewShowNote", 1)
                          .set("scale", 0.85)
                          .set("offsetX", -3.25)
                          .set("offsetY", -120));
    db.set("FBCDchoice", LuaTable{}
                             .set(fmt::format("raid_{}", raid.id), 1)
                             .set("ignore_inscription_dadiaowen", 1)
                             .set("ignore_alchemy_transmute", 0));
    db.set("MONEYchoice", LuaTable{}.set(3008, true).set(2245, true));
    db.set("SKILLchoice", LuaTable{}.set(171, true).set(0, true));
    db.set(
        "desktopOverview",
        LuaTable{}
            .set("raids", LuaTable{}.push(LuaTable{}
                                              .set("id", raid.id)
                                              .set("num", raid.size)
                                              .set("diff", raid.difficulty)
                                              .set("name", std::string(raid.name))
                                              .set("type", "raid")))
            .set(
                "currencies",
                LuaTable{}
                    .push(LuaTable{}.set("id", 3008).set("name", "神勇石").set("type", "currency"))
                    .push(LuaTable{}.set("id", 2245).set("name", "飞珑石").set("type", "currency")))
            .set("savedAt", now + generation)
            .set("version", 3));
    return db;
}

std::string corvane_lua(const SampleAccount& account, std::string_view wowType, std::int64_t now,
                        int generation) {
    return write_saved_variable("Corvane", corvane_table(account, wowType, now, generation));
}

std::string varnelx_lua(const SampleAccount& account, std::string_view wowType) {
    LuaTable chars;
    for (const auto& c : account.characters) chars.push(c.name + "-" + c.realm);
    return write_saved_variable(
        "VarnelXDB", LuaTable{}
                         .set("profileKeys", std::move(chars))
                         .set("flavour", std::string(wowType))
                         .set("minimap", LuaTable{}.set("hide", false).set("minimapPos", 213.5))
                         .set("alpha", 0.9));
}

SampleInstall create_sample_install(const fs::path& parent, const SampleOptions& options) {
    SampleInstall install;
    install.root = parent / "World of Warcraft";
    install.flavours = options.flavours;
    install.accounts = options.accounts.empty() ? default_accounts() : options.accounts;
    install.now = options.now ? options.now : static_cast<std::int64_t>(std::time(nullptr));

    for (const auto& wowType : install.flavours) {
        const fs::path dir = install.flavour_dir(wowType);
        write_bytes(dir / std::string(flavour_executable(wowType)), "MZ sample game executable\n");
        write_bytes(dir / "WTF" / "Config.wtf", "SET locale \"zhCN\"\nSET accounttype \"LK\"\n");
        fs::create_directories(dir / "Interface" / "AddOns");
        fs::create_directories(dir / "Logs");
        for (const auto& [addon, version] : options.installed_addons) {
            write_bytes(
                dir / "Interface" / "AddOns" / addon / (addon + ".toc"),
                fmt::format("## Interface: 110002\n## Title: {0}\n## Version: {1}\n\n{0}.lua\n",
                            addon, version));
            write_bytes(dir / "Interface" / "AddOns" / addon / (addon + ".lua"),
                        "-- " + addon + "\n");
        }
        for (const auto& account : install.accounts) {
            write_bytes(install.saved_variables(wowType, account.name, "Corvane.lua"),
                        corvane_lua(account, wowType, install.now));
            write_bytes(install.saved_variables(wowType, account.name, "VarnelX.lua"),
                        varnelx_lua(account, wowType));
            const fs::path account_dir = dir / "WTF" / "Account" / account.name;
            write_bytes(account_dir / "config-cache.wtf", "SET lastCharacterIndex \"0\"\n");
            for (const auto& c : account.characters) {
                const fs::path char_dir = account_dir / c.realm / c.name;
                write_bytes(char_dir / "config-cache.wtf", "SET autoLootDefault \"1\"\n");
                fs::create_directories(char_dir / "SavedVariables");
            }
        }
    }
    return install;
}

void simulate_logout(const fs::path& file, std::string_view text, const LogoutOptions& options) {
    if (options.keep_backup && fs::exists(file))
        fs::copy_file(file, fs::path(file.string() + ".bak"), fs::copy_options::overwrite_existing);
    fs::create_directories(file.parent_path());
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot open " + file.string());
    const std::size_t pieces = static_cast<std::size_t>(std::max(1, options.writes));
    const std::size_t step = (text.size() + pieces - 1) / pieces;
    std::size_t done = 0;
    while (done < text.size()) {
        if (done > 0) std::this_thread::sleep_for(options.pause);
        const std::size_t n = std::min(step, text.size() - done);
        std::size_t written = 0;
        while (written < n) {
            const ssize_t w = ::write(fd, text.data() + done + written, n - written);
            if (w < 0) {
                ::close(fd);
                throw std::runtime_error("cannot write " + file.string());
            }
            written += static_cast<std::size_t>(w);
        }
        ::fdatasync(fd);
        done += n;
    }
    ::close(fd);
}

std::string simulate_account_logout(const SampleInstall& install, std::string_view wowType,
                                    std::string_view account, int generation,
                                    const LogoutOptions& options) {
    for (const auto& a : install.accounts) {
        if (a.name != account) continue;
        std::string text = corvane_lua(a, wowType, install.now, generation);
        simulate_logout(install.saved_variables(wowType, account), text, options);
        return text;
    }
    throw std::invalid_argument(fmt::format("no such account in the sample: {}", account));
}

}  // namespace varnel::sample
