#pragma once
// Retrying a file operation that fails because another program holds the file for a moment
// (an antivirus scan, an indexer, a closing process). Single-threaded.

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

#include "updater/updater_log.h"

namespace varnel::updater {

inline constexpr std::chrono::seconds FILE_OPERATION_TIMEOUT{20};

struct RetryPolicy {
    std::chrono::milliseconds timeout = FILE_OPERATION_TIMEOUT;
    double first_pause_seconds = 0.1;
    double growth = 1.7;
    double longest_pause_seconds = 1.0;
};

// The Windows error code (5 access denied, 32 sharing violation, 33 lock violation) when `ec`
// means a file held by someone else for now, else nothing. On Linux a file is never locked
// against renaming or removal, so only the errors with that meaning count: EBUSY (a file or
// folder in use, 32), ETXTBSY (a running program's file, 32) and EAGAIN (a lock held, 33).
// EACCES and EPERM are refusals of the access rights there and do not pass with time.
std::optional<int> retryable_windows_error(const std::error_code& ec);

// Runs `operation`. A retryable system error (std::system_error or
// std::filesystem::filesystem_error) is retried after a growing pause until `policy.timeout`
// has passed since the first try, each retry logged as a WARNING; any other error, or the
// deadline passed, is logged as "文件操作失败: {description}" with its stack and thrown on.
void retry_file_operation(UpdaterLog& log, std::string_view description,
                          const std::function<void()>& operation, const RetryPolicy& policy = {});

}  // namespace varnel::updater
