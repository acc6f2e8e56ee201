// libFuzzer target: any bytes through the saved-variables reader (as given and after the UTF-8
// check the overview does first, which must agree with the bytewise check), and every accepted
// document through the characters, the column catalogue and every cell rule. It must never crash,
// hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "overview/catalogue.h"
#include "overview/cells.h"
#include "overview/lua_json.h"
#include "overview/lua_reader.h"
#include "overview/snapshots.h"

using namespace varnel::overview;

namespace {

void exercise(const LuaDocumentPtr& doc) {
    (void)lua_to_json(doc->root());
    for (const LuaEntry& e : doc->root()) {
        if (!(doc->root().get(e.key) == e.value)) __builtin_trap();
    }
    for (const std::string_view version : {"titan", "era", "retail", "classic"}) {
        const auto rows = characters_from_db(doc, version, "acc", 0);
        const ColumnSet set = overview_columns(rows, version);
        const auto profile = catalog_profile(rows, version).value_or("");
        for (const Character& row : rows) {
            (void)name_cell(row);
            (void)level_name_cell(row);
            (void)gold_cell(row);
            (void)character_icon(version, row.info);
            for (const ColumnSpec& spec : set.raid_table) {
                (void)raid_cell(row, spec, 1.7e9);
                (void)upper_cell(row, spec, 1.7e9);
                (void)default_selected(spec, 0, profile);
            }
            for (const ColumnSpec& spec : set.currency_table) {
                (void)lower_cell(row, spec, 1.7e9);
                (void)currency_cell(row, spec, 1.7e9);
                (void)default_selected(spec, 1, profile);
            }
        }
        (void)total_row(rows, set.currency_table);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        LuaReader reader(bytes);
        exercise(reader.read());
    } catch (const LuaDataError&) {
    }
    const bool valid = utf8_valid(bytes);
    if (valid != utf8_valid_bytewise(bytes)) __builtin_trap();  // the block-wise check errs
    if (valid) {
        try {
            LuaReader reader{std::string(bytes)};
            exercise(reader.read());
        } catch (const LuaDataError&) {
        }
    } else {
        (void)utf8_sanitize(bytes);
    }
    return 0;
}
