#include "overview/support_commands.h"

#include <nlohmann/json.hpp>

#include "overview/cells.h"
#include "overview/lua_json.h"
#include "overview/lua_reader.h"
#include "overview/snapshots.h"
#include "platform/files.h"

namespace varnel::overview {

namespace {

namespace fs = std::filesystem;

fs::path path_of(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

void write(std::FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
}

std::string json_line(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

int lua_dump(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    const bool stats = args.size() == 4 && args[2] == "--stats";
    if (args.size() != (stats ? 4u : 3u)) {
        std::fputs("usage: varnel-tool lua-dump [--stats] FILE\n", err);
        return 2;
    }
    // The program's own read path: the whole file at once, then the check and the reader.
    std::error_code ec;
    std::string bytes = platform::read_whole_file(path_of(args.back()), ec);
    if (ec) {
        std::fprintf(err, "varnel-tool: cannot open %s\n", args.back().c_str());
        return 1;
    }
    try {
        LuaReadStats counts;
        const LuaDocumentPtr doc = read_saved_variables(std::move(bytes), &counts);
        if (stats) {
            write(out, json_line({{"values", counts.values}, {"depth", counts.depth}}));
        } else {
            write(out, lua_to_json(doc->root()) + "\n");
        }
        return 0;
    } catch (const LuaDataError& e) {
        write(out, std::string(e.what()) + "\n");
        return 1;
    }
}

int characters(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() != 4) {
        std::fputs("usage: varnel-tool characters WTF_ACCOUNT_FOLDER FLAVOUR\n", err);
        return 2;
    }
    addons::PathRecord record;
    record.wtfPath = path_of(args[2]);
    SnapshotStore store;
    const ScanResult result = store.scan({{args[3], record}});
    for (const Character& c : result.characters) {
        write(out, json_line({{"version", c.version},
                              {"account", c.account},
                              {"realm", c.realm},
                              {"name", c.name},
                              {"name_cell", name_cell(c).text},
                              {"gold_cell", gold_cell(c).text}}));
    }
    for (const std::string& problem : result.problems)
        write(out, json_line({{"problem", problem}}));
    return 0;
}

}  // namespace

int support_command(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
    if (args.size() < 2) return -1;
    if (args[1] == "lua-dump") return lua_dump(args, out, err);
    if (args[1] == "characters") return characters(args, out, err);
    return -1;
}

}  // namespace varnel::overview
