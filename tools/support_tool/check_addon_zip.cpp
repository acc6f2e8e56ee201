#include "check_addon_zip.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "addons/addon_package.h"
#include "addons/install_transaction.h"
#include "addons/versions.h"

namespace varnel::tool {
namespace fs = std::filesystem;

namespace {
fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }
}  // namespace

int check_addon_zip(const std::string& addon, const std::string& version, const std::string& file) {
    if (!addons::is_valid_server_version(version)) {
        std::fputs("插件安装版本号格式无效\n", stdout);
        return 1;
    }
    fs::path temp;
    try {
        std::random_device rd;
        for (int attempt = 0; attempt < 100 && temp.empty(); ++attempt) {
            auto candidate = fs::temp_directory_path() /
                             u8path(fmt::format("{}_update_{:08x}{:08x}", addon, rd(), rd()));
            if (fs::create_directory(candidate)) temp = candidate;
        }
        if (temp.empty()) throw std::runtime_error("cannot create a temporary folder");
        auto folder =
            addons::extract_validated_addon_zip(u8path(file), temp / "extracted", addon, version);
        std::size_t files = 0;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) ++files;
        addons::_remove_path(temp);
        std::fputs(fmt::format("OK {}\n", files).c_str(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::error_code ec;
        if (!temp.empty()) fs::remove_all(temp, ec);
        std::fputs(fmt::format("{}\n", e.what()).c_str(), stdout);
        return 1;
    }
}

}  // namespace varnel::tool
