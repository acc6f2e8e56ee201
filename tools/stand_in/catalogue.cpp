#include "stand_in/catalogue.h"

#include "stand_in/crypto_util.h"

#include <zip.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace varnel::stand_in {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using Members = std::vector<std::pair<std::string, std::string>>;

// Every file and folder under `dir`, sorted, as members under `root` + "/".
Members members_from_folder(const fs::path& dir, const std::string& root) {
    if (!fs::is_directory(dir))
        throw std::runtime_error("source_dir is not a folder: " + dir.string());
    std::vector<fs::path> entries;
    for (const auto& e : fs::recursive_directory_iterator(dir)) entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    Members members{{root + "/", ""}};
    for (const auto& p : entries) {
        std::string rel = fs::relative(p, dir).generic_string();
        if (fs::is_directory(p))
            members.emplace_back(root + "/" + rel + "/", "");
        else
            members.emplace_back(root + "/" + rel, read_all(p));
    }
    return members;
}

Members members_from_map(const json& files) {
    Members members;
    for (const auto& [name, content] : files.items())
        members.emplace_back(name,
                             content.is_string() ? content.get<std::string>() : content.dump());
    return members;
}

fs::path resolve(const fs::path& base, const std::string& path) {
    fs::path p(path);
    return p.is_absolute() ? p : base / p;
}

std::string safe_file_part(const std::string& text) {
    std::string out;
    for (char c : text)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_';
    return out.empty() ? "_" : out;
}

// One release: builds or reads its package and registers it under `files_prefix`.
Release make_release(const json& spec, const std::string& default_name, const std::string& root,
                     const Members& default_members, const std::string& files_prefix,
                     const fs::path& work_dir, const fs::path& scenario_dir, Catalogue& catalogue) {
    Release r;
    r.name = spec.value("name", default_name);
    r.version = spec.value("version", std::string("1.0.0"));
    if (spec.contains("raw")) r.raw = spec["raw"];

    std::shared_ptr<const std::string> bytes;
    if (spec.contains("package_file")) {
        bytes =
            std::make_shared<std::string>(read_all(resolve(scenario_dir, spec["package_file"])));
    } else if (!spec.value("no_package", false)) {
        const std::string zip_root = spec.value("zip_root", root.empty() ? r.name : root);
        Members members;
        if (spec.contains("source_dir"))
            members = members_from_folder(resolve(scenario_dir, spec["source_dir"]), zip_root);
        else if (spec.contains("files"))
            members = members_from_map(spec["files"]);
        else
            members = default_members;
        const fs::path file =
            work_dir / fmt::format("{}-{}-v{}.zip", safe_file_part(files_prefix),
                                   safe_file_part(r.name), safe_file_part(r.version));
        write_zip(file, members);
        bytes = std::make_shared<std::string>(read_all(file));
    }

    const std::string request_path = fmt::format("/files/{}/{}-v{}.zip", files_prefix,
                                                 safe_file_part(r.name), safe_file_part(r.version));
    if (bytes) {
        r.sha256 = sha256_hex_of(*bytes);
        catalogue.files[request_path] = bytes;
    }
    if (spec.contains("url"))
        r.url = spec["url"].get<std::string>();
    else
        r.url = spec.value("relative_url", false) ? request_path : "{base}" + request_path;
    return r;
}

Members default_addon_members(const std::string& name, const std::string& version) {
    return {
        {name + "/", ""},
        {name + "/" + name + ".toc", fmt::format("## Interface: 110002\n## Title: {0}\n## Version: "
                                                 "{1}\n## SavedVariables: {0}\n\n{0}.lua\n",
                                                 name, version)},
        {name + "/" + name + ".lua",
         fmt::format("-- {} {}\nlocal addonName = ...\n", name, version)}};
}

Members default_program_members(const std::string& version) {
    return {{"VarnelUpdater/", ""},
            {"VarnelUpdater/VarnelUpdater.exe", "stand-in program " + version + "\n"},
            {"VarnelUpdater/_internal/", ""},
            {"VarnelUpdater/_internal/updater/", ""},
            {"VarnelUpdater/_internal/updater/updater.exe", "stand-in updater " + version + "\n"}};
}

}  // namespace

void write_zip(const fs::path& file,
               const std::vector<std::pair<std::string, std::string>>& members) {
    fs::create_directories(file.parent_path());
    fs::remove(file);
    int error = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("cannot create " + file.string());
    for (const auto& [name, content] : members) {
        zip_int64_t index;
        if (!name.empty() && name.back() == '/') {
            index = zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The archive copies the buffer at close; keep each content alive until then.
            zip_source_t* src = zip_source_buffer(archive, content.data(), content.size(), 0);
            index =
                src ? zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
                    : -1;
            if (index < 0 && src) zip_source_free(src);
        }
        if (index < 0) {
            std::string why = zip_strerror(archive);
            zip_discard(archive);
            throw std::runtime_error("cannot add " + name + " to the package: " + why);
        }
    }
    if (zip_close(archive) != 0) {
        std::string why = zip_strerror(archive);
        zip_discard(archive);
        throw std::runtime_error("cannot write the package: " + why);
    }
}

json default_scenario() {
    return json{{"program", {{"version", "2.7.0"}}},
                {"addons", json::array({{{"name", "Corvane"}, {"version", "1.2.0"}},
                                        {{"name", "VarnelX"}, {"version", "1.1.0"}},
                                        {{"name", "Ostravel"}, {"version", "1.0.0"}}})}};
}

Catalogue build_catalogue(const json& scenario_in, const fs::path& work_dir,
                          const fs::path& scenario_dir) {
    const json scenario = scenario_in.is_null() ? default_scenario() : scenario_in;
    if (!scenario.is_object()) throw std::runtime_error("the scenario must be a JSON object");
    Catalogue c;
    c.scenario = scenario;

    json programs = json::array();
    if (scenario.contains("programs"))
        programs = scenario["programs"];
    else if (scenario.contains("program") && !scenario["program"].is_null())
        programs.push_back(scenario["program"]);
    for (const auto& p : programs) {
        const std::string version = p.value("version", std::string("1.0.0"));
        c.programs.push_back(make_release(p, "VarnelUpdater", "VarnelUpdater",
                                          default_program_members(version), "program", work_dir,
                                          scenario_dir, c));
    }
    for (const auto& a : scenario.value("addons", json::array())) {
        if (!a.contains("name") && !a.contains("raw"))
            throw std::runtime_error("an add-on needs a name");
        const std::string name = a.value("name", std::string("addon"));
        const std::string version = a.value("version", std::string("1.0.0"));
        c.addons.push_back(make_release(a, name, "", default_addon_members(name, version), "addons",
                                        work_dir, scenario_dir, c));
    }
    if (scenario.contains("user")) c.user = scenario["user"];
    c.token_lifetime = scenario.value("token_lifetime", c.token_lifetime);
    const json cloud = scenario.value("cloud", json::object());
    c.cloud_types = cloud.value("types", json::array({{{"name", "game_ac_bak"},
                                                       {"title", "玩家多账号备份"},
                                                       {"exts", "zip"},
                                                       {"maxsize", 100 * 1024 * 1024}}}));
    return c;
}

}  // namespace varnel::stand_in
