#pragma once
// Assembles one table while it is being read: keeps first-insertion order, replaces values in
// place, removes keys set to nil, then copies the live entries into the document's arena.
// Internal to the reader and the document builder; one thread.

#include <cstdint>
#include <vector>

#include "overview/lua_value.h"

namespace varnel::overview::detail {

class TableScratch {
  public:
    void clear();
    // A nil value removes the key.
    void set(const LuaValue& key, const LuaValue& value);
    const TableData* finish(LuaArena& arena) const;

  private:
    void grow_index();
    std::uint32_t* find_slot(const LuaValue& key);

    // A removed entry keeps its key with a nil value until the table is finished.
    std::vector<LuaEntry> entries_;
    std::vector<std::uint32_t> index_;  // entry position + 1, 0 for a free slot
    std::uint32_t live_ = 0;
};

// The index slot count for a finished table of `size` entries (0: search linearly).
std::uint32_t index_slots_for(std::uint32_t size);

}  // namespace varnel::overview::detail
