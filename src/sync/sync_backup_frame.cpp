#include "sync/sync_backup_frame.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "app/file_routines.h"
#include "app/log.h"
#include "sync/constants.h"

namespace varnel::sync {

namespace fs = std::filesystem;

SyncBackupFrame::SyncBackupFrame(SyncBackupView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                                 const addons::PathTable& paths, settings::SettingsStore& settings,
                                 Listening& listening, fs::path program_folder)
    : SyncBackupFrame(view, dialogs, dispatcher, paths, settings, listening,
                      std::move(program_folder), Options{}) {}

SyncBackupFrame::SyncBackupFrame(SyncBackupView& view, Dialogs& dialogs, Dispatcher& dispatcher,
                                 const addons::PathTable& paths, settings::SettingsStore& settings,
                                 Listening& listening, fs::path program_folder, Options options)
    : view_(view),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      paths_(paths),
      settings_(settings),
      listening_(listening),
      options_(options),
      backupDir_(std::move(program_folder) / kBackupFolderName) {}

SyncBackupFrame::~SyncBackupFrame() {
    life_.reset();
    alive_->store(false);
    _cancel_sync_health_check();
    cancel_backup_timer();
    backup_runs_->wait_idle(std::chrono::seconds(30));
}

std::string SyncBackupFrame::sync_state_text() const {
    if (_sync_enabled && _sync_requested) return "同步已开启";
    if (_sync_requested) return "正在开启同步…";
    return "同步未开启";
}

void SyncBackupFrame::start_monitor(bool is_click) {
    bool any_ticked = settings_.read([](const settings::Record& r) {
        auto accounts = r.find("sync_account");
        if (accounts == r.end() || !accounts->is_object()) return false;
        for (std::string_view key : addons::kFlavours) {
            auto flavour = accounts->find(std::string(key));
            if (flavour == accounts->end() || !flavour->is_object()) continue;
            for (const auto& [name, value] : flavour->items())
                if (settings::truth(value)) return true;
        }
        return false;
    });
    if (!any_ticked) {
        if (is_click) dialogs_.showerror("开始同步失败", "你需要在\"同步账号设置\"中勾选账号！");
        return;
    }
    _sync_requested = true;
    _sync_enabled = false;
    _cancel_sync_health_check();
    listening_.StopListenAll();
    try {
        listening_.ListenAll();
    } catch (const std::exception& e) {
        listening_.StopListenAll();
        log::setup_logging().exception(fmt::format("开始账号同步失败: {}", e.what()), e);
        if (is_click)
            dialogs_.showerror("开始同步失败", fmt::format("监听器启动失败：{}", e.what()));
        return;
    }
    _sync_enabled = true;
    _schedule_sync_health_check();
    view_.set_start_button("同步已开启", false);
    view_.set_stop_button_enabled(true);
    log::info("数据同步已开启");
}

void SyncBackupFrame::pause_sync() {
    _sync_enabled = false;
    _cancel_sync_health_check();
    listening_.StopListenAll();
    view_.set_start_button("开启同步", true);
    view_.set_stop_button_enabled(false);
}

void SyncBackupFrame::stop_sync() {
    _sync_requested = false;
    pause_sync();
    log::info("数据同步已停止");
}

void SyncBackupFrame::stop_monitor() {
    stop_sync();
    auto rows = paths_.snapshot();
    for (const auto& [wowType, record] : *rows) {
        std::error_code ec;
        if (fs::exists(record.savePath, ec)) delete_file(record.savePath);
    }
}

void SyncBackupFrame::_schedule_sync_health_check() {
    std::lock_guard lock(health_mutex_);  // the cloud restore's worker arms it too
    if (!_sync_enabled || _sync_health_after_id.pending()) return;
    try {
        _sync_health_after_id =
            UiTimer::arm(dispatcher_, options_.health_check, [this] { _run_sync_health_check(); });
    } catch (...) {
        _sync_health_after_id = UiTimer();  // the event loop is gone
    }
}

void SyncBackupFrame::_cancel_sync_health_check() {
    UiTimer armed;
    {
        std::lock_guard lock(health_mutex_);
        armed = std::exchange(_sync_health_after_id, UiTimer());
    }
    armed.cancel();
}

bool SyncBackupFrame::sync_health_check_armed() const {
    std::lock_guard lock(health_mutex_);
    return _sync_health_after_id.pending();
}

void SyncBackupFrame::_run_sync_health_check() {
    {
        std::lock_guard lock(health_mutex_);
        _sync_health_after_id = UiTimer();
    }
    if (!_sync_enabled) return;
    try {
        listening_.RepairAll();
    } catch (const std::exception& e) {
        log::setup_logging().exception(fmt::format("账号同步健康检查失败: {}", e.what()), e);
    }
    _schedule_sync_health_check();
}

std::vector<std::string> SyncBackupFrame::find_all_accounts(const std::string& wowType) const {
    auto record = paths_.find(wowType);
    std::error_code ec;
    if (!record || !fs::exists(record->wtfPath, ec)) return {};
    std::set<std::string> names;  // byte order of UTF-8 is the order of character codes
    for (auto it = fs::directory_iterator(record->wtfPath, ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entry_ec;
        if (it->is_directory(entry_ec) && fs::is_directory(it->path() / "SavedVariables", entry_ec))
            names.insert(utf8(it->path().filename()));
    }
    return {names.begin(), names.end()};
}

AccountListSignature SyncBackupFrame::account_list_signature(const std::string& wowType) const {
    auto record = paths_.find(wowType);
    return {wowType, record ? utf8(record->wtfPath) : std::string(), find_all_accounts(wowType)};
}

EmptyAccountList SyncBackupFrame::empty_account_list(const std::string& wowType) const {
    if (!paths_.find(wowType)) return {"当前版本未设置有效游戏路径，请先设置游戏路径。", true};
    return {"当前版本没有可同步账号，请先登录游戏生成账号数据。", false};
}

bool SyncBackupFrame::account_ticked(const std::string& wowType, const std::string& account) const {
    return settings_.read([&](const settings::Record& r) {
        auto accounts = r.find("sync_account");
        if (accounts == r.end() || !accounts->is_object()) return false;
        auto flavour = accounts->find(wowType);
        if (flavour == accounts->end() || !flavour->is_object()) return false;
        return settings::member_truth(*flavour, account, false);
    });
}

void SyncBackupFrame::on_account_toggled(const std::string& wowType, const std::string& account,
                                         bool ticked) {
    apply_account_choice(wowType, {account}, ticked);
}

std::vector<std::string> SyncBackupFrame::set_accounts_selected(
    const std::string& wowType, const std::vector<std::string>& accounts, bool ticked) {
    std::vector<std::string> changed;
    for (const auto& account : accounts)
        if (account_ticked(wowType, account) != ticked &&
            std::find(changed.begin(), changed.end(), account) == changed.end())
            changed.push_back(account);
    if (!changed.empty()) apply_account_choice(wowType, changed, ticked);
    return changed;
}

void SyncBackupFrame::apply_account_choice(const std::string& wowType,
                                           const std::vector<std::string>& changed, bool ticked) {
    settings_.update([&](settings::Record& r) {
        auto& accounts = r["sync_account"];
        if (!accounts.is_object()) accounts = settings::Record::object();
        auto& flavour = accounts[wowType];
        if (!flavour.is_object()) flavour = settings::Record::object();
        for (const auto& account : changed) {
            if (ticked)
                flavour[account] = true;
            else
                flavour.erase(account);
        }
    });
    // A watcher that fails here is not reported; the repair pass retries it.
    for (const auto& account : changed) {
        try {
            if (ticked && _sync_enabled) listening_.Listen(wowType, account);
            if (!ticked) listening_.StopListen(wowType, account);
        } catch (const std::exception&) {
        }
    }
    // Without the data add-on folder (sync stopped) there is no TOC to rewrite.
    auto record = paths_.find(wowType);
    if (!record) return;
    try {
        listening_.accounts().SaveToc(record->savePath, wowType);
    } catch (const std::exception&) {
    }
}

std::string SyncBackupFrame::account_tip_text(const std::string& wowType,
                                              const std::string& account) const {
    auto record = paths_.find(wowType);
    if (!record) return {};
    fs::path folder = record->wtfPath / path_of(account);
    std::error_code ec;
    if (!fs::exists(folder, ec)) return {};
    std::string text;
    for (auto realm = fs::directory_iterator(folder, ec); !ec && realm != fs::directory_iterator();
         realm.increment(ec)) {
        std::string name = utf8(realm->path().filename());
        std::error_code entry_ec;
        if (name == "SavedVariables" || !realm->is_directory(entry_ec)) continue;
        text += name + "：\n";
        for (auto character = fs::directory_iterator(realm->path(), entry_ec);
             !entry_ec && character != fs::directory_iterator(); character.increment(entry_ec)) {
            std::error_code c_ec;
            if (character->is_directory(c_ec))
                text += "  " + utf8(character->path().filename()) + "\n";
        }
    }
    if (!text.empty()) text.pop_back();
    return text;
}

fs::path SyncBackupFrame::account_folder(const std::string& wowType,
                                         const std::string& account) const {
    auto record = paths_.find(wowType);
    if (!record) return {};
    fs::path folder = record->wtfPath / path_of(account);
    std::error_code ec;
    return fs::is_directory(folder, ec) ? folder : fs::path();
}

}  // namespace varnel::sync
