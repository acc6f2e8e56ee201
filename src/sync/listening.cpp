#include "sync/listening.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "app/file_routines.h"
#include "app/log.h"
#include "sync/constants.h"

namespace varnel::sync {

namespace fs = std::filesystem;

Listening::Listening(const addons::PathTable& paths, const settings::SettingsStore& settings,
                     FileHandler::Timing timing)
    : paths_(paths),
      settings_(settings),
      timing_(timing),
      accounts_(std::make_shared<VarnelAccounts>(paths, settings)) {}

Listening::~Listening() {
    StopListenAll();
    tracker_->wait_idle(std::chrono::seconds(10));
}

std::shared_ptr<const ListenerRegistration> Listening::_get_registration(
    const std::string& wowType, const std::string& account) const {
    std::lock_guard lock(observerLock);
    auto flavour = observerTbl.find(wowType);
    if (flavour == observerTbl.end()) return nullptr;
    auto found = flavour->second.find(account);
    return found == flavour->second.end() ? nullptr : found->second;
}

std::vector<AccountPair> Listening::registered_pairs() const {
    std::lock_guard lock(observerLock);
    std::vector<AccountPair> pairs;
    for (const auto& [flavour, accounts] : observerTbl)
        for (const auto& [account, registration] : accounts) pairs.emplace_back(flavour, account);
    return pairs;
}

std::vector<AccountPair> Listening::_configured_accounts() const {
    std::vector<AccountPair> pairs;
    auto rows = paths_.snapshot();
    for (const auto& [wowType, record] : *rows) {
        std::error_code ec;
        if (record.wtfPath.empty() || !fs::is_directory(record.wtfPath, ec)) continue;
        std::set<std::string, std::less<>> ticked = settings_.read([&](const settings::Record& r) {
            std::set<std::string, std::less<>> names;
            auto accounts = r.find("sync_account");
            if (accounts == r.end() || !accounts->is_object()) return names;
            auto flavour = accounts->find(wowType);
            if (flavour == accounts->end() || !flavour->is_object()) return names;
            for (const auto& [name, value] : flavour->items())
                if (settings::truth(value)) names.insert(name);
            return names;
        });
        std::vector<std::string> entries;
        try {
            for (const auto& entry : fs::directory_iterator(record.wtfPath))
                entries.push_back(utf8(entry.path().filename()));
        } catch (const fs::filesystem_error& e) {
            log::warning("无法读取同步账号目录 {}: {}", wowType, e.what());
            continue;
        }
        for (const auto& name : entries) {
            if (!ticked.contains(name)) continue;
            if (fs::is_directory(record.wtfPath / path_of(name) / "SavedVariables", ec))
                pairs.emplace_back(wowType, name);
        }
    }
    return pairs;
}

void Listening::Listen(const std::string& wowType, const std::string& account) {
    auto record = paths_.find(wowType);
    if (!record) return;
    fs::path folder = record->wtfPath / path_of(account) / "SavedVariables";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return;
    StopListen(wowType, account);

    fs::path source = folder / CorvaneLuaName;
    auto handler = std::make_shared<FileHandler>(account, record->savePath, wowType, source,
                                                 accounts_, tracker_, timing_);
    auto watcher = std::make_shared<platform::FolderWatcher>();
    try {
        watcher->schedule(
            folder, [handler](const platform::FolderEvent& event) { handler->dispatch(event); });
        watcher->start();
    } catch (...) {
        handler->cancel();
        watcher->stop();
        throw;
    }
    {
        std::lock_guard lock(observerLock);
        observerTbl[wowType][account] =
            std::make_shared<const ListenerRegistration>(ListenerRegistration{watcher, handler});
    }
    log::info("已开始监听 {} {}", wowType, account);
    if (fs::exists(source, ec)) handler->request_sync(source, "监听启动", true);
}

void Listening::StopListen(const std::string& wowType, const std::string& account) {
    auto registration = _get_registration(wowType, account);
    if (!registration) return;
    registration->handler->cancel();
    try {
        registration->observer->stop();
        if (!registration->observer->join(std::chrono::seconds(2)))
            log::warning("监听线程未能及时停止: {}/{}", wowType, account);
    } catch (const std::exception& e) {
        log::setup_logging().exception(fmt::format("停止监听异常: {}", e.what()), e);
    }
    {
        std::lock_guard lock(observerLock);
        auto flavour = observerTbl.find(wowType);
        if (flavour != observerTbl.end()) {
            auto found = flavour->second.find(account);
            if (found != flavour->second.end() && found->second == registration)
                flavour->second.erase(found);
            if (flavour->second.empty()) observerTbl.erase(flavour);
        }
    }
    log::info("已停止监听 {} {}", wowType, account);
}

void Listening::StopListenAll() {
    for (const auto& [wowType, account] : registered_pairs()) StopListen(wowType, account);
    log::info("所有文件监听已停止");
}

void Listening::ListenAll() {
    auto rows = paths_.snapshot();
    for (const auto& [wowType, record] : *rows) {
        std::set<std::string, std::less<>> names;
        for (const auto& entry : fs::directory_iterator(record.wtfPath))
            names.insert(utf8(entry.path().filename()));
        fs::create_directories(record.savePath);
        accounts_->SaveVarnelAccountsLua(record.savePath);
        accounts_->SaveToc(record.savePath, wowType);
        std::vector<fs::path> stale;
        for (const auto& entry : fs::directory_iterator(record.savePath)) {
            std::string name = utf8(entry.path().filename());
            if (!entry.is_regular_file() || GetFileType(name) != ".lua" || name == kLoaderName)
                continue;
            if (!names.contains(GetFileName(name))) stale.push_back(entry.path());
        }
        for (const auto& file : stale) delete_file(file);
    }
    for (const auto& [wowType, account] : _configured_accounts()) {
        try {
            Listen(wowType, account);
        } catch (const std::exception& e) {
            log::setup_logging().exception(
                fmt::format("账号监听启动失败，将由健康检查重试: {}/{}: {}", wowType, account,
                            e.what()),
                e);
        }
    }
}

void Listening::RepairAll() {
    std::vector<AccountPair> expected = _configured_accounts();
    std::set<AccountPair> wanted(expected.begin(), expected.end());
    for (const auto& pair : registered_pairs())
        if (!wanted.contains(pair)) StopListen(pair.first, pair.second);
    for (const auto& [wowType, account] : expected) {
        auto registration = _get_registration(wowType, account);
        if (registration && registration->observer->is_alive()) {
            registration->handler->ensure_current();
            continue;
        }
        if (!registration) {
            log::warning("检测到账号缺少监听器，正在补建: {}/{}", wowType, account);
        } else {
            log::warning("检测到监听线程已停止，正在自动重建: {}/{}", wowType, account);
            StopListen(wowType, account);
        }
        try {
            Listen(wowType, account);
        } catch (const std::exception& e) {
            log::setup_logging().exception(
                fmt::format("账号监听自动重建失败: {}/{}: {}", wowType, account, e.what()), e);
        }
    }
}

}  // namespace varnel::sync
