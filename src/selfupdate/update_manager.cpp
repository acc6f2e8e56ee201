#include "selfupdate/update_manager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <ctime>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/http_client.h"
#include "app/log.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "platform/text.h"
#include "selfupdate/handover_routines.h"
#include "selfupdate/package_download.h"
#include "selfupdate/package_unpack.h"
#include "selfupdate/program_version.h"
#include "selfupdate/update_area.h"

namespace varnel::selfupdate {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The class-wide history of checks; its three times are written and read together.
struct CheckHistory {
    std::mutex mutex;
    std::chrono::system_clock::time_point last_start_wall{};
    std::optional<Clock::time_point> last_start_monotonic;
    std::optional<Clock::time_point> last_successful_check_monotonic;
};
CheckHistory& history() {
    static CheckHistory h;
    return h;
}

std::string local_time(std::string_view format) {
    return fmt::format(fmt::runtime(fmt::format("{{:{}}}", format)),
                       fmt::localtime(std::time(nullptr)));
}

std::string random_hex(std::size_t bytes) {
    std::random_device rd;
    std::string out;
    for (std::size_t i = 0; i < bytes; ++i) out += fmt::format("{:02x}", rd() & 0xff);
    return out;
}

void copy_keeping_times(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::none);
    std::error_code ec;
    platform::set_modified_time(to, platform::modified_time(from), ec);
    if (ec) throw fs::filesystem_error("modification time", to, ec);
}

}  // namespace

struct UpdateManager::State : std::enable_shared_from_this<State> {
    std::string current_version;
    UpdateContext context;
    std::function<void()> on_no_update;
    bool only_check = false;
    bool has_view = false;
    std::thread::id ui_thread;

    mutable std::mutex mutex;  // guards the record and the flags below
    std::optional<UpdateInfo> info;
    std::optional<bool> has_new;
    bool check_succeeded = false;
    bool failed = false;
    std::string request_url;

    PendingViewChanges pending;
    std::atomic<bool> poll_armed = false;
    UpdateViewModel view;

    State(std::string version, UpdateContext ctx, std::function<void()> cont, bool check_only)
        : current_version(std::move(version)),
          context(std::move(ctx)),
          on_no_update(std::move(cont)),
          only_check(check_only),
          view(current_version) {}

    std::string target_version() const {
        std::lock_guard lock(mutex);
        return info ? info->version : std::string();
    }

    void change_view(const ViewChanges& changes) {
        if (!has_view) return;
        if (std::this_thread::get_id() == ui_thread) {
            view.apply(changes, target_version());
            if (context.view) context.view->show_update(view);
        } else {
            pending.merge(changes);
            schedule_poll();
        }
    }

    void status(const std::string& text) {
        log::info("更新状态: {}", text);
        change_view(ViewChanges::with_status(text));
    }

    // A step that ends the attempt: its text, and the card's ways on. One set of changes, so
    // the card never shows the text without them.
    void fail(const std::string& text) {
        log::info("更新状态: {}", text);
        {
            std::lock_guard lock(mutex);
            failed = true;
        }
        ViewChanges c = ViewChanges::with_status(text);
        c.failed = true;
        change_view(c);
    }

    bool poll() {
        ViewChanges taken = pending.take();
        if (taken.empty()) return false;
        view.apply(taken, target_version());
        if (context.view) context.view->show_update(view);
        return true;
    }

    // A poll is armed only while a worker has handed over changes that the card has not drawn
    // yet, so the card is redrawn at most once per interval and an idle program never wakes
    // for it.
    void schedule_poll() {
        if (poll_armed.exchange(true)) return;
        std::weak_ptr<State> weak = shared_from_this();
        context.ui->post_after(kViewPollInterval, [weak] {
            if (auto self = weak.lock()) {
                self->poll_armed = false;
                self->poll();
            }
        });
    }

    void call_continuation() {
        if (on_no_update) on_no_update();
    }

    UpdateInfo fetch_update_info() {
        http::Client client({.ca_file = context.service.ca_file});
        http::Request request;
        request.url = context.service.base_url + kProgramListPath;
        request.headers.push_back({"Referer", scheme_and_host(context.service.base_url)});
        request.read_timeout = std::chrono::seconds(60);
        {
            std::lock_guard lock(mutex);
            request_url = request.url;
        }
        http::Response response = client.send(request);
        if (!response.ok()) throw std::runtime_error(fmt::format("HTTP {}", response.status));
        nlohmann::json answer = http::parse_json(response);
        const nlohmann::json& list = answer.at("data").at("pageList").at("data");
        if (!list.is_array() || list.empty()) throw std::runtime_error("服务器返回的版本列表为空");
        const nlohmann::json& entry = list.at(0);
        UpdateInfo found;
        const auto& urls = entry.value("downloadurl_list", nlohmann::json::array());
        if (urls.is_array() && !urls.empty() && urls[0].is_object() && urls[0].contains("url") &&
            urls[0]["url"].is_string()) {
            found.package_url = urls[0]["url"].get<std::string>();
        }
        if (found.package_url.empty()) throw std::runtime_error("服务器未提供软件更新包地址");
        found.version = entry.at("version").get<std::string>();
        // The service names the package's SHA-256 beside the release when it knows it; a
        // digest that is named but unusable refuses the release, it is never skipped.
        if (entry.contains("sha256") && !entry["sha256"].is_null()) {
            const auto& named = entry["sha256"];
            std::string hex = named.is_string() ? named.get<std::string>() : std::string();
            std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
            if (hex.size() != 64 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
                throw std::runtime_error("服务器提供的软件更新包校验值无效");
            found.package_hash = "sha256:" + hex;
        }
        return found;
    }

    void check() {
        {
            std::lock_guard lock(history().mutex);
            history().last_start_wall = std::chrono::system_clock::now();
            history().last_start_monotonic = Clock::now();
        }
        {
            std::lock_guard lock(mutex);
            check_succeeded = false;
        }
        log::info("软件更新检查时间：{}", local_time("%Y-%m-%d %H:%M:%S"));
        try {
            status("正在检查更新...");
            UpdateInfo found = fetch_update_info();
            {
                std::lock_guard lock(mutex);
                info = found;
            }
            bool newer = compare_versions(found.version, current_version) > 0;
            {
                std::lock_guard lock(mutex);
                check_succeeded = true;
            }
            {
                std::lock_guard lock(history().mutex);
                history().last_successful_check_monotonic = Clock::now();
            }
            if (newer) {
                {
                    std::lock_guard lock(mutex);
                    has_new = true;
                }
                if (!only_check) {
                    status(fmt::format("发现新版本: {}", found.version));
                    change_view(ViewChanges::shown(true));
                    std::thread([self = shared_from_this()] {
                        self->download_and_install();
                    }).detach();
                    return;
                }
                log::info("发现新版本: {}", found.version);
            } else if (!only_check) {
                status("已是最新版本");
                change_view(ViewChanges::shown(false));
            } else {
                log::info("软件已是最新版本");
            }
        } catch (const std::exception& e) {
            if (!only_check) {
                status(fmt::format("检查更新失败: {}", e.what()));
                change_view(ViewChanges::shown(false));
            } else {
                log::setup_logging().exception("检查更新失败", e);
            }
        }
        call_continuation();
    }

    void download_and_install() {
        try {
            std::optional<UpdateInfo> record;
            std::string base;
            {
                std::lock_guard lock(mutex);
                record = info;
                base =
                    request_url.empty() ? context.service.base_url + kProgramListPath : request_url;
            }
            if (!record) {
                fail("未获取到更新信息");
                return;
            }
            fs::path area =
                context.temp_folder / fmt::format("{}_update_{}", kAppName, random_hex(8));
            fs::create_directories(area);
            const std::string url = resolve_url(base, record->package_url);
            const fs::path package = area / "update_package.zip";
            const fs::path extracted = area / fmt::format("{}_extracted", kAppName);

            status(fmt::format("开始下载更新v{}", record->version));
            try {
                download_package(url, package, context.service.ca_file, record->package_hash,
                                 [this](int percent, double speed) {
                                     change_view(ViewChanges::with_progress(percent, speed));
                                 });
            } catch (const DigestMismatch& e) {
                fail(e.what());
                return;
            } catch (const std::exception& e) {
                log::setup_logging().exception("下载失败", e);
                fail(fmt::format("下载失败: {}", e.what()));
                return;
            }

            status("正在解压更新文件...");
            try {
                std::size_t files = extract_package(package, extracted);
                fs::remove(package);
                if (files == 0) throw UnpackError("解压后目录为空，可能是压缩包损坏");
                status("解压完成，准备安装...");
            } catch (const std::exception& e) {
                log::setup_logging().exception("解压失败", e);
                fail(fmt::format("解压失败: {}", e.what()));
                return;
            }
            install_update(extracted);
        } catch (const std::exception& e) {
            log::setup_logging().exception("更新过程发生错误", e);
            fail(fmt::format("更新过程发生错误: {}", e.what()));
        }
    }

    void install_update(const fs::path& extracted) {
        try {
            const fs::path running = fs::weakly_canonical(context.running_executable);
            const fs::path install = running.parent_path();
            const fs::path application = UpdateManager::find_extracted_application(extracted);
            const std::string timestamp = local_time("%Y%m%d_%H%M%S");
            const std::int64_t pid = platform::current_process_id();
            const HandoverPaths paths =
                handover_paths(context.local_app_data / kAppName, timestamp, pid, random_hex(16));
            const fs::path updater = find_updater_executable(install, application);

            fs::create_directories(paths.launch_folder.parent_path());
            if (!fs::create_directory(paths.launch_folder)) {
                throw fs::filesystem_error("launch folder exists", paths.launch_folder,
                                           std::make_error_code(std::errc::file_exists));
            }
            const fs::path copy = paths.launch_folder / updater_executable_name();
            copy_keeping_times(updater, copy);
            log::info("准备启动独立更新器: path={}, sha256={}", platform::path_text(copy),
                      file_digest_hex(copy, "sha256"));

            platform::LaunchRequest request;
            request.executable = copy;
            request.arguments = {"--pid",     std::to_string(pid),
                                 "--source",  platform::path_text(application),
                                 "--target",  platform::path_text(install),
                                 "--restart", platform::path_text(running),
                                 "--log",     platform::path_text(paths.log)};
            request.working_folder = paths.launch_folder;
            request.environment = independent_frozen_environment();
            std::error_code ec;
            const platform::ProcessId started = platform::start_detached(request, ec);
            if (ec == std::errc::permission_denied) {
                throw std::runtime_error(
                    "独立更新器被360等安全软件阻止启动；请将VarnelUpdater加入信任区或暂时退出安全软"
                    "件后重试");
            }
            if (ec) throw std::system_error(ec, platform::path_text(copy));
            status("更新文件已准备完成，安装预计需要10秒，请耐心等待...");
            // The updater waits for this process to end before it touches anything, so one
            // that has ended before the quit has failed: quitting would leave the player with
            // nothing shown, and every later start would do the same.
            if (platform::wait_for_exit(started, context.quit_delay) ==
                platform::WaitResult::Exited) {
                throw std::runtime_error(
                    fmt::format("独立更新器启动后立即退出，更新未安装（日志：{}）",
                                platform::path_text(paths.log)));
            }
            if (context.quit_app) context.quit_app();
        } catch (const std::exception& e) {
            fail(fmt::format("安装更新失败: {}", e.what()));
            log::setup_logging().exception(fmt::format("更新安装失败: {}", e.what()), e);
        }
    }
};

UpdateManager::UpdateManager(std::string current_version, UpdateContext context,
                             std::function<void()> on_no_update, bool only_check)
    : state_(std::make_shared<State>(std::move(current_version), std::move(context),
                                     std::move(on_no_update), only_check)) {
    auto& ctx = state_->context;
    if (ctx.local_app_data.empty()) ctx.local_app_data = platform::local_data_folder();
    if (ctx.temp_folder.empty()) ctx.temp_folder = fs::temp_directory_path();
    state_->has_view = ctx.ui != nullptr && !only_check;
    state_->ui_thread = std::this_thread::get_id();
}

UpdateManager::~UpdateManager() = default;

bool UpdateManager::has_recent_successful_check(double max_age_seconds) {
    return has_recent_successful_check(max_age_seconds, Clock::now());
}

bool UpdateManager::has_recent_successful_check(double max_age_seconds, Clock::time_point now) {
    std::lock_guard lock(history().mutex);
    if (!history().last_successful_check_monotonic) return false;
    double age =
        std::chrono::duration<double>(now - *history().last_successful_check_monotonic).count();
    return age >= 0 && age <= max_age_seconds;
}

// Each runs on a copy of the state pointer, so a manager dropped meanwhile does not end a run.
void UpdateManager::check_for_updates() {
    auto state = state_;
    state->check();
}
void UpdateManager::download_and_install() {
    auto state = state_;
    state->download_and_install();
}
void UpdateManager::install_update(const fs::path& extracted_path) {
    auto state = state_;
    state->install_update(extracted_path);
}

fs::path UpdateManager::find_extracted_application(const fs::path& extracted_path) {
    for (std::string_view name : {kAppName, kLegacyAppName}) {
        fs::path candidate = extracted_path / name;
        std::error_code ec;
        if (fs::is_directory(candidate, ec)) return candidate;
    }
    throw HandoverError(
        fmt::format("更新包目录结构错误，缺少: {} 或 {}", kAppName, kLegacyAppName));
}

void UpdateManager::retry_download() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->failed) return;
        state_->failed = false;
    }
    state_->change_view(ViewChanges::with_failure(false));
    std::thread([state = state_] { state->download_and_install(); }).detach();
}

void UpdateManager::continue_without_update() {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->failed) return;
        state_->failed = false;
    }
    log::info("更新未完成，玩家选择继续使用当前版本");
    ViewChanges c = ViewChanges::shown(false);
    c.failed = false;
    state_->change_view(c);
    state_->call_continuation();
}

bool UpdateManager::failed() const {
    std::lock_guard lock(state_->mutex);
    return state_->failed;
}

void UpdateManager::show_update_ui() { state_->change_view(ViewChanges::shown(true)); }
void UpdateManager::hide_update_ui() { state_->change_view(ViewChanges::shown(false)); }
void UpdateManager::update_progress(int percent, std::optional<double> speed_kib) {
    state_->change_view(ViewChanges::with_progress(percent, speed_kib));
}
void UpdateManager::_update_status(const std::string& text) { state_->status(text); }

bool UpdateManager::poll_view() { return state_->poll(); }
const UpdateViewModel& UpdateManager::view() const { return state_->view; }

std::optional<UpdateInfo> UpdateManager::update_info() const {
    std::lock_guard lock(state_->mutex);
    return state_->info;
}
std::optional<bool> UpdateManager::has_new() const {
    std::lock_guard lock(state_->mutex);
    return state_->has_new;
}
bool UpdateManager::check_succeeded() const {
    std::lock_guard lock(state_->mutex);
    return state_->check_succeeded;
}

}  // namespace varnel::selfupdate
