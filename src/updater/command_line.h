#pragma once
// The updater program's command line: --pid, --source, --target, --restart and --log, each
// required and followed by its value. Single-threaded.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::updater {

struct UpdaterArguments {
    std::int64_t pid = 0;
    std::filesystem::path source;
    std::filesystem::path target;
    std::filesystem::path restart;
    std::filesystem::path log;
};

// The arguments after the program name, as UTF-8. Fails (nothing, `error` set) for a missing,
// repeated or unknown option, a missing or empty value, or a --pid that is not a positive decimal.
std::optional<UpdaterArguments> parse_arguments(const std::vector<std::string>& args,
                                                std::string& error);

// The usage text for standard error.
std::string usage_text(const std::string& program);

}  // namespace varnel::updater
