// overview_lua_stats FILE: reads a saved-variables file the way the overview does (UTF-8 check,
// then the reader) and prints the number of values, the deepest nesting and the bytes the
// document holds; or the reader's message and exit 1. Used to time the reader from outside.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "overview/lua_reader.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: overview_lua_stats FILE\n");
        return 2;
    }
    std::string bytes;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot open %s\n", argv[1]);
            return 2;
        }
        in.seekg(0, std::ios::end);
        bytes.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::string_view text = bytes;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!varnel::overview::utf8_valid(text)) {
        std::fprintf(stderr, "not UTF-8\n");
        return 1;
    }
    try {
        varnel::overview::LuaReader reader(std::move(bytes));
        const auto doc = reader.read();
        std::printf("%zu %d %zu\n", reader.values_read(), reader.deepest(), doc->arena_bytes());
    } catch (const varnel::overview::LuaDataError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
