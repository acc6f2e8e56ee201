#pragma once
// The built tray program as a test starts it: a program folder of its own, the stand-in service
// it trusts and per-user folders of its own, and a stored token the service accepts.

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "account/token_manager.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"

namespace varnel::test {

// The built executable under `exe_name` in `folder`, plus its icon.
inline std::filesystem::path install_program_copy(const std::filesystem::path& folder,
                                                  const std::string& exe_name = "VarnelUpdater") {
    namespace fs = std::filesystem;
    fs::create_directories(folder / "_internal" / "icon");
    auto built = binary_dir() / "program";
    std::error_code ec;
    fs::create_hard_link(built / "VarnelUpdater", folder / exe_name, ec);
    if (ec) fs::copy_file(built / "VarnelUpdater", folder / exe_name);
    fs::copy_file(built / "_internal" / "icon" / "icon.ico",
                  folder / "_internal" / "icon" / "icon.ico", fs::copy_options::skip_existing);
    return folder / exe_name;
}

inline std::string program_log(const std::filesystem::path& folder) {
    std::ifstream in(folder / "logs" / "app.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::map<std::string, std::string> program_env(const StandInService& service,
                                                      const std::filesystem::path& user_folder) {
    return {{"VARNELUPDATER_SERVICE_URL", service.base_url()},
            {"VARNELUPDATER_CA_FILE", service.ca_file().string()},
            {"APPDATA", (user_folder / "roaming").string()},
            {"LOCALAPPDATA", (user_folder / "local").string()}};
}

// A token the service accepts, stored as a previous sign-in would have.
inline bool store_accepted_token(StandInService& service,
                                 const std::filesystem::path& user_folder) {
    account::TokenManager store(user_folder / "roaming" / "VarnelVIP");
    return store.save_token(service.issue_token());
}

}  // namespace varnel::test
