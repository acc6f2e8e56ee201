#pragma once
// Assembles one table while it is being read: positional values in an array, other keys in
// first-insertion order; replaces values in place, removes keys set to nil, then copies the live
// entries into the document's arena.
// Internal to the reader and the document builder; one thread.

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "overview/lua_value.h"

namespace varnel::overview::detail {

// A growing array of entries in one block from std::malloc, after room for a table's header,
// so that a finished large array can become its table's block as it is.
class EntryArray {
  public:
    EntryArray() = default;
    EntryArray(EntryArray&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    EntryArray& operator=(EntryArray&&) = delete;
    ~EntryArray();

    std::size_t size() const { return size_; }
    LuaEntry* entries() {
        return block_ ? reinterpret_cast<LuaEntry*>(block_ + sizeof(TableData)) : nullptr;
    }
    LuaEntry& operator[](std::size_t i) { return entries()[i]; }
    void push_back(const LuaEntry& entry);
    void clear() { size_ = 0; }
    void truncate(std::size_t size) { size_ = size; }
    // Room for `capacity` entries in all.
    void reserve(std::size_t capacity);
    char* block() { return block_; }
    // The block, for std::free; the array is empty and without a block afterwards.
    char* release();

  private:
    char* block_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};
static_assert(std::is_trivially_copyable_v<LuaEntry>);
static_assert(sizeof(TableData) % alignof(LuaEntry) == 0);

class TableScratch {
  public:
    void clear();
    // A nil value removes the key. Integer keys that continue the positional values from 1
    // go to the array.
    void set(const LuaValue& key, const LuaValue& value);
    // The table, in the arena; the scratch is to be cleared before its next use.
    const TableData* finish(LuaArena& arena);

  private:
    void append(const LuaValue& value);
    void set_entry(const LuaValue& key, const LuaValue& value);
    LuaEntry* find_entry(const LuaValue& key);
    void grow_index();
    std::uint32_t* find_slot(const LuaValue& key);

    // The keys 1..size, with nil values where removed; no other entry holds a key in that range.
    EntryArray array_;
    std::size_t array_live_ = 0;
    // A removed entry keeps its key with a nil value until the table is finished.
    std::vector<LuaEntry> entries_;
    std::vector<std::uint32_t> index_;  // entry position + 1, 0 for a free slot
    std::uint32_t live_ = 0;
    bool integer_keys_ = false;  // an entry was given an integer key
};

// The index slot count for a finished table of `size` entries (0: search linearly).
std::uint32_t index_slots_for(std::uint32_t size);

}  // namespace varnel::overview::detail
