#include "game_fixture.h"

#include <gtest/gtest.h>

namespace varnel::test {
namespace fs = std::filesystem;

GameFixture::GameFixture(const std::vector<std::string>& flavours) {
    addons::PathRows rows;
    for (const auto& f : flavours) {
        fs::create_directories(flavour_dir(f));
        write_file(flavour_dir(f) / std::string(addons::game_executable_name(f)), "MZ");
        auto record = addons::check_path_is_wow(flavour_dir(f), f);
        if (!record) throw std::runtime_error("fixture flavour not valid: " + f);
        rows.emplace_back(f, *record);
    }
    table.replace(rows);
}

fs::path GameFixture::flavour_dir(const std::string& wow_type) const {
    return root() / std::string(addons::addon_dir_name(wow_type));
}

fs::path GameFixture::addons(const std::string& wow_type) const {
    return flavour_dir(wow_type) / "Interface" / "AddOns";
}

void GameFixture::install(const std::string& wow_type, const std::string& addon,
                          const std::string& version) {
    fs::path dir = addons(wow_type) / addon;
    fs::create_directories(dir);
    write_file(dir / (addon + ".toc"), "## Title: " + addon + "\n## Version: " + version + "\n");
    write_file(dir / "core0.lua", "-- " + addon + " " + version + " file 0\n");
}

std::string GameFixture::installed_version(const std::string& wow_type,
                                           const std::string& addon) const {
    fs::path toc = addons(wow_type) / addon / (addon + ".toc");
    if (!fs::exists(toc)) return "";
    std::string text = read_file(toc);
    auto at = text.find("## Version: ");
    if (at == std::string::npos) return "?";
    std::string v = text.substr(at + 12, text.find('\n', at) - at - 12);
    std::string core = read_file(addons(wow_type) / addon / "core0.lua");
    if (core != "-- " + addon + " " + v + " file 0\n") return "mixed";
    return v;
}

std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> out;
    if (!fs::exists(folder)) return out;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        auto rel = fs::relative(it->path(), folder).string();
        if (it->is_symlink())
            out[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            out[rel] = read_file(it->path());
        else
            out[rel] = "<dir>";
    }
    return out;
}

fs::path make_source(const fs::path& dir, const std::string& addon, const std::string& version) {
    fs::path src = dir / "extracted" / addon;
    fs::create_directories(src / "Sub");
    write_file(src / (addon + ".toc"), "## Title: " + addon + "\n## Version: " + version + "\n");
    write_file(src / "core0.lua", "-- " + addon + " " + version + " file 0\n");
    write_file(src / "Sub" / "more.lua", version);
    return src;
}

}  // namespace varnel::test
