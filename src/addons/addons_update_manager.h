#pragma once
// One add-on update run: the check against the service's add-on list, then for each add-on the
// bounded download into the package cache, the strict package validation and the transaction
// that switches every flavour at once. A manager serves one run; its worker thread runs it, and
// every callback is called on that worker. check_for_updates/download_all_updates may also be
// called directly from one thread (tests, tools).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "addons/flavours.h"
#include "app/http_client.h"
#include "app/service_config.h"

namespace varnel::addons {

// The add-on list of the maker's web service.
inline constexpr const char* ADDON_LIST_PATH = "/addons/cms/api.archives2/index?channel=12";

struct UpdateInfo {
    std::string package_url;
    std::string version;
};

// Ordered maps with the replace-in-place behaviour of the run's records.
using UpdateInfoList = std::vector<std::pair<std::string, UpdateInfo>>;
using FailureList = std::vector<std::pair<std::string, std::string>>;

// One line per add-on, "{addon}插件安装失败，原因：{reason}", the reason chosen from the text.
std::string format_install_failure_message(const FailureList& failures);

class AddonsUpdateManager {
  public:
    struct Options {
        const PathTable* pathTbl = nullptr;  // read, not copied
        std::filesystem::path download_dir;  // the "download" cache of the program folder
        service::ServiceConfig service;      // base address and trusted authority
        std::function<std::string()> token;  // the current login token
        std::function<void(const std::string&)> on_update_complete;
        std::function<void(const std::vector<std::string>&)> on_updates_available;
        std::function<void(const FailureList&)> on_install_failures;
        std::vector<std::pair<std::string, bool>> update_addons;  // name -> on/off
        bool delete_local = false;
        bool force_update = false;
        std::optional<std::set<std::string, std::less<>>> allowed_addons;  // default: allowlist
        // Largest package accepted; only tests lower it.
        std::uint64_t max_download_size = 0;
    };

    explicit AddonsUpdateManager(Options options);
    ~AddonsUpdateManager();
    AddonsUpdateManager(const AddonsUpdateManager&) = delete;
    AddonsUpdateManager& operator=(const AddonsUpdateManager&) = delete;

    // Starts one run on a worker; false (logged) while this manager's worker still runs.
    bool start_update_thread();
    // Waits for the worker (tests and shutdown).
    void join();
    // The body of one run, on the calling thread.
    void run();

    std::optional<bool> check_for_updates();
    bool download_all_updates();
    std::optional<std::string> get_addon_ver(std::string_view addon) const;

    bool download_and_install(const std::string& addon);
    bool _download_file(const std::string& url, const std::filesystem::path& local_path,
                        const std::string& addon);
    bool install_update(const std::filesystem::path& package_path, const std::string& addon);

    const UpdateInfoList& update_info() const { return update_info_; }
    UpdateInfoList& update_info() { return update_info_; }
    const FailureList& install_failures() const { return install_failures_; }
    // True when the last run() could not check at all (the add-on list could not be read, or
    // the run itself failed): its summary then reports a failure without any install failure.
    bool run_failed() const { return run_failed_; }

  private:
    void _record_install_failure(const std::string& addon, const std::exception& e);
    void record_failure(const std::string& addon, const std::string& text);
    bool allowed(std::string_view addon) const;
    const UpdateInfo* info_for(std::string_view addon) const;
    http::Client& client();
    std::string list_url() const;
    PathRows rows() const;

    Options options_;
    std::set<std::string, std::less<>> allowed_;
    UpdateInfoList update_info_;
    FailureList install_failures_;
    std::unique_ptr<http::Client> client_;
    std::thread worker_;
    std::atomic<bool> running_{false};
    bool run_failed_ = false;
};

}  // namespace varnel::addons
