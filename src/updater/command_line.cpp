#include "updater/command_line.h"

#include <charconv>
#include <map>

#include <fmt/format.h>

#include "platform/text.h"

namespace varnel::updater {

std::optional<UpdaterArguments> parse_arguments(const std::vector<std::string>& args,
                                                std::string& error) {
    static const char* const kOptions[] = {"--pid", "--source", "--target", "--restart", "--log"};
    std::map<std::string, std::string> values;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inline_value = false;
        if (auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            inline_value = true;
        }
        bool known = false;
        for (const char* option : kOptions) known = known || name == option;
        if (!known) {
            error = fmt::format("unrecognized argument: {}", args[i]);
            return std::nullopt;
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                error = fmt::format("argument {}: expected one argument", name);
                return std::nullopt;
            }
            value = args[++i];
        }
        if (value.empty()) {
            error = fmt::format("argument {}: empty value", name);
            return std::nullopt;
        }
        if (!values.emplace(name, value).second) {
            error = fmt::format("argument {}: given more than once", name);
            return std::nullopt;
        }
    }
    std::string missing;
    for (const char* option : kOptions) {
        if (!values.contains(option))
            missing += missing.empty() ? option : fmt::format(", {}", option);
    }
    if (!missing.empty()) {
        error = fmt::format("the following arguments are required: {}", missing);
        return std::nullopt;
    }
    UpdaterArguments parsed;
    const std::string& pid = values["--pid"];
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), parsed.pid);
    if (ec != std::errc{} || end != pid.data() + pid.size() || parsed.pid <= 0) {
        error = fmt::format("argument --pid: invalid int value: '{}'", pid);
        return std::nullopt;
    }
    parsed.source = platform::path_from_utf8(values["--source"]);
    parsed.target = platform::path_from_utf8(values["--target"]);
    parsed.restart = platform::path_from_utf8(values["--restart"]);
    parsed.log = platform::path_from_utf8(values["--log"]);
    return parsed;
}

std::string usage_text(const std::string& program) {
    return fmt::format(
        "usage: {} --pid PID --source SOURCE --target TARGET --restart RESTART --log LOG\n",
        program);
}

}  // namespace varnel::updater
