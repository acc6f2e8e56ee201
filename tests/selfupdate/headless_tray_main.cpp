// The tray program's start-up update without its window: notes its version in logs/app.log,
// runs the start-up program check against the configured service and, when a newer version
// exists, downloads it and hands it to the updater, then quits. Packaged like the tray program
// so that a test can update a real installation from one version to the next.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "app/log.h"
#include "app/service_config.h"
#include "platform/folders.h"
#include "selfupdate/update_manager.h"
#include "varnel/version.h"

namespace fs = std::filesystem;

int main(int, char** argv) {
    auto& log = varnel::log::setup_logging();
    const fs::path executable = fs::canonical(argv[0]);
    log.info(fmt::format("VarnelUpdater v{} 启动: {}", varnel::kVersion, executable.string()));

    std::mutex mutex;
    std::condition_variable done;
    std::optional<int> exit_code;
    auto finish = [&](int code) {
        std::lock_guard lock(mutex);
        exit_code = code;
        done.notify_all();
    };

    varnel::selfupdate::UpdateContext context;
    context.service = varnel::service::service_config();
    context.running_executable = executable;
    context.local_app_data = varnel::platform::local_data_folder();
    context.temp_folder = fs::temp_directory_path();
    context.quit_app = [&] { finish(0); };
    varnel::selfupdate::UpdateManager manager(
        varnel::kVersion, context,
        [&] {
            varnel::log::info("没有可用更新，执行下一步操作...");
            finish(0);
        },
        false);
    manager.check_for_updates();

    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::minutes(2), [&] { return exit_code.has_value(); })) {
        varnel::log::error("更新未在限定时间内完成");
        return 1;
    }
    return *exit_code;
}
