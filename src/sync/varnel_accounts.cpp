#include "sync/varnel_accounts.h"

#include <set>

#include "app/file_routines.h"
#include "sync/constants.h"

namespace varnel::sync {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTocHeader =
    "\n"
    "## Interface: "
    "11508,11509,16001,20506,20507,30405,38001,38002,40402,50504,50505,50506,120000,120100,"
    "120105\n"
    "## Title: <CorvaneDB> |cff00BFFF多战网模块|r\n"
    "## Notes: 该模块由VarnelUpdater生成，使Corvane插件可以显示多战网角色。\n"
    "## IconTexture: Interface\\AddOns\\Corvane\\Media\\icon\\icon.png\n"
    "## Author: VarnelUpdater\n"
    "## RequiredDeps: Corvane\n"
    "## Version: 2.1.0\n"
    "\n"
    "CorvaneDB.lua\n";

// Creates the table that every account data file appends to; an existing one is kept.
constexpr std::string_view kLoader =
    "-- 该文件由VarnelUpdater生成，请勿修改。\n"
    "_CorvaneDB = _CorvaneDB or {}\n";

}  // namespace

VarnelAccounts::VarnelAccounts(const addons::PathTable& paths,
                               const settings::SettingsStore& settings)
    : paths_(paths), settings_(settings) {}

std::string_view VarnelAccounts::loader_text() { return kLoader; }

std::string VarnelAccounts::GetTocText(const fs::path& folder, std::string_view wowType) const {
    std::set<std::string, std::less<>> selected = settings_.read([&](const settings::Record& r) {
        std::set<std::string, std::less<>> names;
        auto accounts = r.find("sync_account");
        if (accounts == r.end() || !accounts->is_object()) return names;
        auto flavour = accounts->find(std::string(wowType));
        if (flavour == accounts->end() || !flavour->is_object()) return names;
        for (const auto& [name, value] : flavour->items())
            if (settings::truth(value)) names.insert(name);
        return names;
    });
    std::string text(kTocHeader);
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = utf8(entry.path().filename());
        if (name == kLoaderName || GetFileType(name) != ".lua") continue;
        if (!selected.contains(GetFileName(name))) continue;
        std::error_code ec;
        if (!entry.is_regular_file(ec)) continue;
        text += '\n';
        text += name;
    }
    return text;
}

std::shared_ptr<VarnelAccounts::TocTurn> VarnelAccounts::toc_turn(const fs::path& folder) {
    auto& slot = toc_turns_[folder.lexically_normal()];
    if (!slot) slot = std::make_shared<TocTurn>();
    return slot;
}

void VarnelAccounts::SaveToc(const fs::path& folder, std::string_view wowType) {
    std::shared_ptr<TocTurn> toc;
    std::uint64_t mine;
    {
        std::lock_guard lock(locks_mutex_);
        toc = toc_turn(folder);
        mine = ++toc->requested;
    }
    // Listing and writing take turns: a TOC written after another one always sees the account
    // files that the earlier writer saw.
    std::lock_guard turn(toc->turn);
    if (toc->written >= mine) return;  // listed after this request began
    std::uint64_t covered;
    {
        std::lock_guard lock(locks_mutex_);
        covered = toc->requested;  // every request so far began before the listing below
    }
    _atomic_write_text(folder / kTocName, GetTocText(folder, wowType));
    toc->written = covered;
}

void VarnelAccounts::SaveVarnelAccountsLua(const fs::path& folder) {
    _atomic_write_text(folder / kLoaderName, kLoader);
}

void VarnelAccounts::UpdateAddon() {
    auto rows = paths_.snapshot();
    for (const auto& [wowType, record] : *rows) {
        SaveVarnelAccountsLua(record.savePath);
        SaveToc(record.savePath, wowType);
    }
}

}  // namespace varnel::sync
