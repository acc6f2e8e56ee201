#include "updater/file_retry.h"

#include <algorithm>
#include <thread>

namespace varnel::updater {

void retry_file_operation(UpdaterLog& log, std::string_view description,
                          const std::function<void()>& operation, const RetryPolicy& policy) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + policy.timeout;
    double pause = policy.first_pause_seconds;
    for (;;) {
        std::optional<int> code;
        try {
            operation();
            return;
        } catch (const std::system_error& e) {
            // filesystem_error derives from system_error.
            code = retryable_windows_error(e.code());
            if (!code || Clock::now() >= deadline) {
                log.exception("ERROR", fmt::format("文件操作失败: {}", description),
                              std::current_exception());
                throw;
            }
        } catch (...) {
            log.exception("ERROR", fmt::format("文件操作失败: {}", description),
                          std::current_exception());
            throw;
        }
        log.warning("文件暂时被占用，{:.1f} 秒后重试: {} (WinError {})", pause, description, *code);
        std::this_thread::sleep_for(std::chrono::duration<double>(pause));
        pause = std::min(pause * policy.growth, policy.longest_pause_seconds);
    }
}

}  // namespace varnel::updater
