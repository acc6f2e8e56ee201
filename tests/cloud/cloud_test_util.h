#pragma once
// Helpers of the cloud tests: ZIP archives written member by member, manifests, Python runs.

#include <sys/wait.h>
#include <zip.h>

#include <cstdlib>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/digest.h"
#include "support/temp_dir.h"

namespace varnel::cloud::testing {

using Members = std::vector<std::pair<std::string, std::string>>;

// Writes the members as given (deflated), so broken archives can be made.
inline void write_zip(const std::filesystem::path& path, const Members& members) {
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) throw std::runtime_error("cannot create test archive");
    for (const auto& [name, content] : members) {
        zip_source_t* src = zip_source_buffer(zip, content.data(), content.size(), 0);
        if (zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0)
            throw std::runtime_error("cannot add test member");
    }
    if (zip_close(zip) != 0) throw std::runtime_error("cannot write test archive");
}

inline nlohmann::json manifest_item(const std::string& flavour, const std::string& account,
                                    const std::string& file, const std::string& content) {
    return {{"path", "data/" + flavour + "/" + account + "/" + file},
            {"wow_type", flavour},
            {"account", account},
            {"size", content.size()},
            {"sha256", sha256_hex(content)}};
}

inline nlohmann::json manifest(const nlohmann::json& files) {
    return {{"format", "VarnelUpdaterCloudBackup"},
            {"format_version", 1},
            {"created_at", 1700000000},
            {"updater_version", "2.7.0"},
            {"files", files}};
}

// Runs a Python script with the given arguments; its exit code.
inline int run_python(const test::TempDir& work, const std::string& script,
                      const std::vector<std::string>& args) {
    test::write_file(work / "script.py", script);
    std::string command = "python3 '" + (work / "script.py").string() + "'";
    for (const auto& a : args) command += " '" + a + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace varnel::cloud::testing
