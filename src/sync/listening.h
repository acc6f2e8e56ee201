#pragma once
// The registry of folder watchers, one per synced (flavour, account), and the operations
// that start, stop and heal them. Listen, StopListen, ListenAll, StopListenAll and RepairAll
// run on the interface thread or the cloud restore's worker; the registry itself is guarded
// by observerLock, which is never held while a watcher starts, stops or is waited for.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "addons/flavours.h"
#include "app/settings.h"
#include "platform/folder_watcher.h"
#include "sync/file_handler.h"
#include "sync/varnel_accounts.h"

namespace varnel::sync {

struct ListenerRegistration {
    std::shared_ptr<platform::FolderWatcher> observer;
    std::shared_ptr<FileHandler> handler;
};

using AccountPair = std::pair<std::string, std::string>;  // (flavour, account)

class Listening {
  public:
    Listening(const addons::PathTable& paths, const settings::SettingsStore& settings,
              FileHandler::Timing timing = {});
    // Stops every watcher and waits (briefly) for runs in progress.
    ~Listening();
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

    // Watches one account's SavedVariables folder, replacing an earlier registration, and
    // syncs at once when Corvane.lua exists. Does nothing for an unknown flavour or a
    // missing folder; throws when the watcher cannot start.
    void Listen(const std::string& wowType, const std::string& account);
    // Cancels the handler, stops the watcher (2 s at most) and drops the registration.
    // Never throws.
    void StopListen(const std::string& wowType, const std::string& account);
    // Regenerates every flavour's loader and TOC, removes stale account files, then watches
    // every selected account. A failure while generating propagates before any watcher
    // starts; a watcher that fails to start is logged and left to the repair pass.
    void ListenAll();
    void StopListenAll();
    // Stops unexpected watchers, rebuilds missing or dead ones, and checks the live ones
    // for missed changes.
    void RepairAll();

    std::vector<AccountPair> _configured_accounts() const;
    std::shared_ptr<const ListenerRegistration> _get_registration(const std::string& wowType,
                                                                  const std::string& account) const;
    std::vector<AccountPair> registered_pairs() const;

    VarnelAccounts& accounts() { return *accounts_; }
    // Waits until no sync run is armed or running (tests, shutdown).
    bool wait_idle(std::chrono::milliseconds timeout) const { return tracker_->wait_idle(timeout); }

  private:
    const addons::PathTable& paths_;
    const settings::SettingsStore& settings_;
    const FileHandler::Timing timing_;
    std::shared_ptr<VarnelAccounts> accounts_;
    std::shared_ptr<RunTracker> tracker_ = std::make_shared<RunTracker>();

    mutable std::recursive_mutex observerLock;
    std::map<std::string, std::map<std::string, std::shared_ptr<const ListenerRegistration>>>
        observerTbl;
};

}  // namespace varnel::sync
