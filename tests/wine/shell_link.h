#pragma once
// A reader of Windows shell link files (.lnk, the documented binary format) for checking, from
// this machine, what a Windows program wrote: the target's path as the link records it, the
// arguments and the working folder. Plain functions; any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace varnel::test {

struct ShellLink {
    std::string target;          // the local base path of the link information, UTF-8
    std::string arguments;       // the command line arguments
    std::string working_folder;  // the working directory
};

// The link in `file`; nullopt, with `why` set, when it is not a well-formed shell link.
std::optional<ShellLink> read_shell_link(const std::filesystem::path& file, std::string& why);

}  // namespace varnel::test
