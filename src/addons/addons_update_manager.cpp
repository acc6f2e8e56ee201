#include "addons/addons_update_manager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "addons/addon_download.h"
#include "addons/addon_package.h"
#include "addons/install_transaction.h"
#include "addons/name_text.h"
#include "addons/versions.h"
#include "app/log.h"
#include "platform/text.h"

namespace varnel::addons {
namespace fs = std::filesystem;

namespace {

std::string lower_ascii(std::string s) {
    for (auto& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool contains_any(const std::string& text, std::initializer_list<std::string_view> needles) {
    for (auto n : needles)
        if (text.find(n) != std::string::npos) return true;
    return false;
}

// Resolves a package address against the list's address; absolute ones are kept.
std::string resolve_url(const std::string& base, const std::string& ref) {
    if (ref.starts_with("https://") || ref.starts_with("http://")) return ref;
    auto scheme_end = base.find("://");
    std::string scheme = base.substr(0, scheme_end);
    if (ref.starts_with("//")) return scheme + ":" + ref;
    auto host_end = base.find('/', scheme_end + 3);
    std::string origin = base.substr(0, host_end);
    if (ref.starts_with("/")) return origin + ref;
    std::string path = host_end == std::string::npos ? "/" : base.substr(host_end);
    path = path.substr(0, path.find_first_of("?#"));
    path = path.substr(0, path.rfind('/') + 1);
    return origin + path + ref;
}

// A private folder "<addon>_update_<random>" in the system's temporary area, removed with its
// content when the object goes.
class PrivateTempDir {
  public:
    explicit PrivateTempDir(std::string_view addon) {
        std::random_device rd;
        auto base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / platform::path_from_utf8(
                                        fmt::format("{}_update_{:08x}{:08x}", addon, rd(), rd()));
            std::error_code ec;
            if (fs::create_directory(candidate, ec)) {
                fs::permissions(candidate, fs::perms::owner_all, ec);
                path_ = candidate;
                return;
            }
        }
        throw fs::filesystem_error("cannot create a temporary folder", base,
                                   std::make_error_code(std::errc::file_exists));
    }
    ~PrivateTempDir() {
        try {
            _remove_path(path_);
        } catch (const std::exception& e) {
            log::warning("清理插件临时目录失败: {}", e.what());
        }
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

}  // namespace

std::string format_install_failure_message(const FailureList& failures) {
    std::string out;
    for (const auto& [addon, text] : failures) {
        const std::string lower = lower_ascii(text);
        std::string_view reason = "安装失败";
        if (contains_any(lower, {"被占用", "正被占用", "winerror 32",
                                 "being used by another process", "sharing violation"}))
            reason = "文件可能被占用";
        else if (contains_any(text, {"下载"}))
            reason = "下载失败";
        else if (contains_any(lower, {"插件包", "zip", "校验", "版本号", ".toc"}))
            reason = "安装包无效";
        else if (contains_any(text, {"游戏路径", "没有适合安装"}))
            reason = "游戏路径无效";
        else if (contains_any(lower, {"拒绝访问", "winerror 5", "access denied", "permission"}))
            reason = "没有文件写入权限";
        if (!out.empty()) out += "\n";
        out += fmt::format("{}插件安装失败，原因：{}", addon, reason);
    }
    return out;
}

AddonsUpdateManager::AddonsUpdateManager(Options options) : options_(std::move(options)) {
    allowed_ = options_.allowed_addons ? *options_.allowed_addons : PLUGIN_UPDATE_ALLOWLIST();
    std::vector<std::pair<std::string, bool>> kept;
    for (auto& entry : options_.update_addons)
        if (allowed_.count(entry.first)) kept.push_back(entry);
    options_.update_addons = std::move(kept);
    if (options_.max_download_size == 0) options_.max_download_size = MAX_ADDON_DOWNLOAD_SIZE;
}

AddonsUpdateManager::~AddonsUpdateManager() { join(); }

void AddonsUpdateManager::join() {
    if (worker_.joinable()) worker_.join();
}

bool AddonsUpdateManager::start_update_thread() {
    if (running_.exchange(true)) {
        log::info("更新线程已在运行中...");
        return false;
    }
    join();
    worker_ = std::thread([this] {
        run();
        running_ = false;
    });
    return true;
}

PathRows AddonsUpdateManager::rows() const {
    if (!options_.pathTbl) return {};
    return *options_.pathTbl->snapshot();
}

bool AddonsUpdateManager::allowed(std::string_view addon) const {
    return allowed_.find(addon) != allowed_.end();
}

const UpdateInfo* AddonsUpdateManager::info_for(std::string_view addon) const {
    for (const auto& [name, info] : update_info_)
        if (name == addon) return &info;
    return nullptr;
}

http::Client& AddonsUpdateManager::client() {
    if (!client_)
        client_ = std::make_unique<http::Client>(http::ClientOptions{options_.service.ca_file});
    return *client_;
}

std::string AddonsUpdateManager::list_url() const {
    return options_.service.base_url + ADDON_LIST_PATH;
}

void AddonsUpdateManager::run() {
    std::string text;
    run_failed_ = false;
    try {
        log::info("开始插件更新检查");
        std::optional<bool> found;
        bool all_installed = false;
        if (!rows().empty()) {
            found = check_for_updates();
            if (found && *found) {
                if (options_.on_updates_available) {
                    std::vector<std::string> names;
                    for (const auto& entry : update_info_) names.push_back(entry.first);
                    options_.on_updates_available(names);
                }
                all_installed = download_all_updates();
            }
        }
        if (!found) {
            run_failed_ = true;
            text = "插件更新检查失败，请稍后重试";
        } else if (!*found) {
            text = "插件已是最新版本";
        } else {
            text = all_installed ? "插件安装完成" : "部分插件安装失败，请查看日志后重试";
        }
    } catch (const std::exception& e) {
        log::error("更新线程运行出错: {}", e.what());
        run_failed_ = true;
        text = "更新检查出错";
    }
    if (options_.on_update_complete) options_.on_update_complete(text);
}

std::optional<std::string> AddonsUpdateManager::get_addon_ver(std::string_view addon) const {
    std::optional<std::string> result;
    for (const auto& [wow_type, record] : rows()) {
        if (is_error_addon(wow_type, addon)) continue;
        fs::path folder = record.addonPath / platform::path_from_utf8(addon);
        fs::path toc = folder / platform::path_from_utf8(std::string(addon) + ".toc");
        std::error_code ec;
        if (!fs::is_directory(folder, ec) || !fs::exists(toc, ec)) return std::string("0.0.0");
        std::ifstream in(toc, std::ios::binary);
        if (!in)
            throw fs::filesystem_error("cannot read", toc,
                                       std::make_error_code(std::errc::io_error));
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (!valid_utf8(text))
            throw std::runtime_error("'utf-8' codec can't decode " + platform::path_text(toc));
        std::string version = extract_version(text);
        if (!result || _compare_versions(version, *result) < 0) result = version;
    }
    return result;
}

std::optional<bool> AddonsUpdateManager::check_for_updates() {
    try {
        update_info_.clear();
        const PathRows snapshot = rows();
        for (const auto& [addon, on] : options_.update_addons) {
            if (!on) continue;
            auto targets = _collect_install_targets(snapshot, addon);
            _recover_interrupted_installs(targets, addon);
        }

        http::Request request;
        request.url = list_url();
        request.headers = {{"Referer", options_.service.base_url},
                           {"token", options_.token ? options_.token() : std::string()}};
        request.read_timeout = std::chrono::seconds(60);
        request.total_timeout = std::chrono::seconds(60);
        auto response = client().send(request);
        if (!response.ok())
            throw std::runtime_error(fmt::format("HTTP {} for {}", response.status, request.url));
        auto body = http::parse_json(response);

        // A missing level is an empty list; a level of another kind (the service's
        // `"data": null` of a failed call, an error text, an array) is no list at all.
        nlohmann::json entries = nlohmann::json::array();
        const nlohmann::json* level = &body;
        for (const char* key : {"data", "pageList", "data"}) {
            if (!level->is_object())
                throw std::runtime_error("the add-on list answer is not the expected object");
            const auto it = level->find(key);
            if (it == level->end()) {
                level = nullptr;
                break;
            }
            level = &*it;
        }
        if (level) entries = *level;
        if (!entries.is_array()) throw std::runtime_error("data.pageList.data is not a list");

        auto switched_on = [&](std::string_view name) {
            for (const auto& [addon, on] : options_.update_addons)
                if (addon == name) return on;
            return false;
        };
        for (const auto& entry : entries) {
            if (!entry.is_object() || !entry.contains("diyname") || !entry["diyname"].is_string())
                continue;
            const std::string name = entry["diyname"];
            if (name.empty()) continue;
            if (!allowed(name) || !switched_on(name)) {
                log::info("跳过{}插件的更新检测", name);
                continue;
            }
            auto list = entry.value("downloadurl_list", nlohmann::json());
            if (!list.is_array() || list.empty() || !list[0].is_object() ||
                !list[0].contains("url") || !list[0]["url"].is_string() ||
                list[0]["url"].get<std::string>().empty())
                continue;
            if (!entry.contains("version") || !entry["version"].is_string() ||
                !is_valid_server_version(entry["version"].get<std::string>())) {
                log::warning("跳过版本号格式无效的 {} 更新元数据", name);
                continue;
            }
            const std::string version = entry["version"];
            auto installed = get_addon_ver(name);
            if (options_.force_update ||
                (installed && _compare_versions(version, *installed) > 0)) {
                log::info("发现 {} 新版本: {}", name, version);
                UpdateInfo info{list[0]["url"].get<std::string>(), version};
                auto it = std::find_if(update_info_.begin(), update_info_.end(),
                                       [&](const auto& e) { return e.first == name; });
                if (it != update_info_.end())
                    it->second = info;
                else
                    update_info_.emplace_back(name, info);
            }
        }
        if (!update_info_.empty()) {
            log::info("共有 {} 个插件需要更新", update_info_.size());
            return true;
        }
        log::info("所有插件已是最新版本");
        return false;
    } catch (const std::exception& e) {
        update_info_.clear();
        log::setup_logging().exception(fmt::format("插件检查更新失败: {}", e.what()), e);
        return std::nullopt;
    }
}

bool AddonsUpdateManager::download_all_updates() {
    install_failures_.clear();
    if (update_info_.empty()) {
        log::info("没有需要更新的插件");
        return false;
    }
    const auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : update_info_) n.push_back(e.first);
        return n;
    }();
    bool all = true;
    for (const auto& addon : names) {
        try {
            if (!download_and_install(addon)) {
                all = false;
                bool recorded = std::any_of(install_failures_.begin(), install_failures_.end(),
                                            [&](const auto& f) { return f.first == addon; });
                if (!recorded) record_failure(addon, "安装未完成，请查看日志后重试");
            }
        } catch (const std::exception& e) {
            all = false;
            _record_install_failure(addon, e);
            log::setup_logging().exception(fmt::format("处理 {} 更新时出错: {}", addon, e.what()),
                                           e);
        }
    }
    if (!install_failures_.empty() && options_.on_install_failures)
        options_.on_install_failures(FailureList(install_failures_));
    return all;
}

void AddonsUpdateManager::record_failure(const std::string& addon, const std::string& text) {
    for (auto& f : install_failures_) {
        if (f.first == addon) {
            f.second = text;
            return;
        }
    }
    install_failures_.emplace_back(addon, text);
}

void AddonsUpdateManager::_record_install_failure(const std::string& addon,
                                                  const std::exception& e) {
    std::string text = trim(e.what());
    if (text.empty())
        text = dynamic_cast<const AddonPackageError*>(&e) ? "AddonPackageError" : "Exception";
    record_failure(addon, text);
}

bool AddonsUpdateManager::download_and_install(const std::string& addon) {
    if (!allowed(addon)) {
        log::warning("{} 不在允许更新的插件白名单中", addon);
        return false;
    }
    const UpdateInfo* info = info_for(addon);
    if (!info) {
        log::info("{}未获取到更新信息", addon);
        record_failure(addon, "未获取到插件更新信息");
        return false;
    }
    const UpdateInfo entry = *info;
    if (!is_valid_server_version(entry.version)) {
        log::error("{} 服务器版本号格式无效，拒绝构造缓存路径", addon);
        record_failure(addon, "服务器返回的插件版本号无效");
        return false;
    }
    if (options_.download_dir.empty()) {
        log::error("{} 未配置插件包下载目录", addon);
        record_failure(addon, "更新器未配置插件包下载目录");
        return false;
    }
    try {
        fs::create_directories(options_.download_dir);
        const std::string stem = fmt::format("{}-v{}", addon, entry.version);
        const fs::path package = options_.download_dir / platform::path_from_utf8(stem + ".zip");
        std::error_code ec;
        if (fs::exists(package, ec)) {
            if (options_.delete_local) {
                _remove_path(package);
                _remove_path(partial_path(package));
                log::info("已删除旧文件，准备重新下载 {}", stem);
            } else {
                log::info("校验并使用本地 {} 安装包", stem);
                try {
                    return install_update(package, addon);
                } catch (const InstallStepError&) {
                    throw;  // the package may be fine: it stays in the cache
                } catch (const AddonPackageError& e) {
                    log::warning("本地缓存包无效，将删除并重新下载 {}: {}", stem, e.what());
                    _remove_path(package);
                }
            }
        }
        const std::string url = resolve_url(list_url(), entry.package_url);
        log::info("开始下载更新 {}", stem);
        if (!_download_file(url, package, addon)) return false;
        return install_update(package, addon);
    } catch (const std::exception& e) {
        _record_install_failure(addon, e);
        log::setup_logging().exception(fmt::format("{}更新过程发生错误: {}", addon, e.what()), e);
        return false;
    }
}

bool AddonsUpdateManager::_download_file(const std::string& url, const fs::path& local_path,
                                         const std::string& addon) {
    try {
        // Packages come only over verified TLS.
        if (!url.starts_with("https://")) throw AddonPackageError("插件包地址不是 HTTPS: " + url);
        download_package(client(), url, local_path, options_.max_download_size);
        return true;
    } catch (const std::exception& e) {
        const fs::path part = partial_path(local_path);
        std::error_code ec;
        if (fs::is_regular_file(part, ec) && fs::file_size(part, ec) > options_.max_download_size)
            fs::remove(part, ec);
        record_failure(addon, fmt::format("下载失败：{}", trim(e.what())));
        log::error("{}下载失败: {}", addon, e.what());
        return false;
    }
}

bool AddonsUpdateManager::install_update(const fs::path& package_path, const std::string& addon) {
    if (!allowed(addon)) {
        log::warning("{} 不在允许安装的插件白名单中", addon);
        return false;
    }
    std::error_code ec;
    if (!fs::exists(package_path, ec))
        throw std::runtime_error(fmt::format("{} 更新包不存在，无法安装", addon));
    const UpdateInfo* info = info_for(addon);
    if (!info || !is_valid_server_version(info->version))
        throw AddonPackageError("插件安装版本号格式无效");
    const std::string version = info->version;
    log::info("正在校验并安装 {} v{}", addon, version);
    PrivateTempDir temp(addon);
    fs::path source =
        extract_validated_addon_zip(package_path, temp.path() / "extracted", addon, version);
    _install_atomically(source, addon, version, rows());
    return true;
}

}  // namespace varnel::addons
