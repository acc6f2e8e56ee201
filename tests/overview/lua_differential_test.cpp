// The reader against Debian's Lua 5.4 interpreter on the same files: both must produce the
// same values (compared as unordered maps, since Lua's own iteration order is not ours).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "overview/lua_reader.h"
#include "sample_install/sample_install.h"
#include "saved_variables_generator.h"
#include "support/temp_dir.h"

namespace varnel::overview {
namespace {

namespace fs = std::filesystem;
using varnel::test::read_file;
using varnel::test::TempDir;
using varnel::test::write_file;

std::string hex(std::string_view s) {
    std::string out;
    for (const unsigned char c : s) out += fmt::format("{:02x}", c);
    return out;
}

std::string canon(const LuaValue& v) {
    switch (v.kind()) {
        case LuaValue::Kind::String:
            return "s" + hex(v.as_string());
        case LuaValue::Kind::Integer:
            return fmt::format("i{}", v.as_integer());
        case LuaValue::Kind::Float:
            return fmt::format("f{:.17g}", v.as_float());
        case LuaValue::Kind::Boolean:
            return v.as_boolean() ? "b1" : "b0";
        case LuaValue::Kind::Table: {
            std::vector<std::string> items;
            for (const LuaEntry& e : v.as_table())
                items.push_back(canon(e.key) + "=" + canon(e.value));
            std::sort(items.begin(), items.end());
            std::string out = "{";
            for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
            return out + "}";
        }
        case LuaValue::Kind::Nil:
            break;
    }
    return "nil";
}

std::string ours(const fs::path& file) {
    const std::string bytes = read_file(file);
    LuaReader reader(bytes);
    const std::string viewed = canon(LuaValue::table_of(reader.read()->root().data()));
    // A reader that owns the text stores values in the part it has consumed: the same values.
    LuaReader owning{std::string(bytes)};
    EXPECT_EQ(canon(LuaValue::table_of(owning.read()->root().data())), viewed) << file;
    return viewed;
}

std::string theirs(const fs::path& file, const fs::path& out) {
    const std::string script =
        (fs::path(VARNEL_SOURCE_DIR) / "tests/overview/lua_canonical.lua").string();
    const std::string command =
        fmt::format("lua5.4 '{}' '{}' > '{}'", script, file.string(), out.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read_file(out);
}

TEST(LuaDifferential, SampleInstallationFilesReadAsLuaReadsThem) {
    TempDir dir;
    sample::SampleOptions options;
    options.flavours = sample::kAllFlavours;
    const sample::SampleInstall install = sample::create_sample_install(dir.path(), options);
    std::size_t compared = 0;
    for (const auto& flavour : install.flavours) {
        for (const auto& account : install.accounts) {
            const fs::path file = install.saved_variables(flavour, account.name);
            ASSERT_TRUE(fs::exists(file)) << file;
            EXPECT_EQ(ours(file), theirs(file, dir / "lua.out")) << file;
            ++compared;
        }
    }
    EXPECT_GE(compared, 6u);
}

TEST(LuaDifferential, GeneratedFilesReadAsLuaReadsThem) {
    TempDir dir;
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const fs::path file = dir / fmt::format("realistic{}.lua", seed);
        write_file(file, test::realistic_saved_variables(200'000, seed));
        EXPECT_EQ(ours(file), theirs(file, dir / "lua.out")) << file;
    }
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const fs::path file = dir / fmt::format("hostile{}.lua", seed);
        write_file(file, test::hostile_saved_variables(seed, seed % 3 == 0 ? 128 : 20));
        std::string mine;
        try {
            mine = ours(file);
        } catch (const LuaDataError& e) {
            ADD_FAILURE() << file << ": " << e.what();
            continue;
        }
        EXPECT_EQ(mine, theirs(file, dir / "lua.out")) << file;
    }
}

}  // namespace
}  // namespace varnel::overview
