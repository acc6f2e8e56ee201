#pragma once
// The overview's data model: values read from a saved-variables file. A LuaDocument owns every
// table and long string of one file in a single arena; LuaValue and LuaTable are small, freely
// copied views into it and stay valid while the document lives. A document is immutable after
// reading, so any thread may read it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::overview {

class LuaTable;
struct LuaEntry;
namespace detail {
struct TableData;
}

// Exactly one of table, string, integer, float, boolean; `nil` only stands for "absent".
// 16 bytes: strings of up to 15 bytes are held inline, longer ones point into the arena.
class LuaValue {
  public:
    enum class Kind : std::uint8_t { Nil, Table, String, Integer, Float, Boolean };

    LuaValue() { std::memset(raw_, 0, sizeof raw_); }

    static LuaValue integer(std::int64_t v);
    static LuaValue floating(double v);  // any double; see lua_reader.h for when it is used
    static LuaValue boolean(bool v);
    // `text` must outlive the value unless it fits inline (15 bytes or fewer).
    static LuaValue string_view_of(std::string_view text);
    static LuaValue table_of(const detail::TableData* table);
    // The same for a string of up to 15 bytes, where 16 bytes may be read at `text`.
    static LuaValue short_string_at(const char* text, std::size_t size);

    Kind kind() const { return static_cast<Kind>(raw_[kTag] & 7); }
    bool is_nil() const { return kind() == Kind::Nil; }
    bool is_table() const { return kind() == Kind::Table; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_integer() const { return kind() == Kind::Integer; }
    bool is_float() const { return kind() == Kind::Float; }
    bool is_boolean() const { return kind() == Kind::Boolean; }
    bool is_number() const { return is_integer() || is_float(); }

    // Accessors; each expects the matching kind.
    std::string_view as_string() const;
    std::int64_t as_integer() const;
    double as_float() const;
    bool as_boolean() const { return raw_[0] != 0; }
    LuaTable as_table() const;

    // True only for the boolean true.
    bool is_true() const { return is_boolean() && as_boolean(); }

    friend bool operator==(const LuaValue& a, const LuaValue& b);
    std::size_t hash() const;

  private:
    static constexpr int kTag = 15;  // kind in bits 0-2, inline string length in bits 3-7
    bool inline_string() const { return (raw_[kTag] & 0x80) == 0 && kind() == Kind::String; }
    alignas(8) unsigned char raw_[16];
};
static_assert(sizeof(LuaValue) == 16);

struct LuaEntry {
    LuaValue key;
    LuaValue value;
};

namespace detail {
// One table: first the entries of the keys 1..array_size in order (no nil among them), then the
// other entries in insertion order, then (for larger tables) an open-addressing index of those
// other entries' positions plus one, all in one block of the document.
struct TableData {
    std::uint32_t size;        // all entries
    std::uint32_t index_mask;  // index slot count minus one; 0 when there is no index
    std::uint32_t array_size;
    std::uint32_t unused;
    const LuaEntry* entries() const { return reinterpret_cast<const LuaEntry*>(this + 1); }
    const std::uint32_t* index() const {
        return reinterpret_cast<const std::uint32_t*>(entries() + size);
    }
};
static_assert(sizeof(TableData) == 16);
extern const TableData kEmptyTable;
}  // namespace detail

// A view of one table; the default is the empty table.
class LuaTable {
  public:
    LuaTable() : data_(&detail::kEmptyTable) {}
    explicit LuaTable(const detail::TableData* data) : data_(data) {}

    std::size_t size() const { return data_->size; }
    bool empty() const { return data_->size == 0; }
    // The positional entries (keys 1, 2, ...) first, then the others as their keys were
    // first given.
    const LuaEntry* begin() const { return data_->entries(); }
    const LuaEntry* end() const { return data_->entries() + data_->size; }
    // The entries of the keys 1 to array_size() lead; the table may hold further integer keys.
    std::size_t array_size() const { return data_->array_size; }

    // The value under `key`, or nil.
    LuaValue get(const LuaValue& key) const;
    LuaValue get(std::string_view key) const;
    LuaValue get(std::int64_t key) const;
    LuaValue get(const char* key) const { return get(std::string_view(key)); }
    bool contains(std::string_view key) const { return !get(key).is_nil(); }
    // get() through table(): the empty table when absent or not a table.
    template <typename K>
    LuaTable table(const K& key) const;

    const detail::TableData* data() const { return data_; }

  private:
    LuaValue get_entry(const LuaValue& key) const;  // among the entries after the array
    const detail::TableData* data_;
};

inline LuaValue LuaValue::integer(std::int64_t v) {
    LuaValue out;
    std::memcpy(out.raw_, &v, sizeof v);
    out.raw_[kTag] = static_cast<unsigned char>(Kind::Integer);
    return out;
}

inline LuaValue LuaValue::string_view_of(std::string_view text) {
    LuaValue out;
    if (text.size() <= 15) {
        std::memcpy(out.raw_, text.data(), text.size());
        out.raw_[kTag] =
            static_cast<unsigned char>(static_cast<unsigned>(Kind::String) | (text.size() << 3));
    } else {
        const char* p = text.data();
        auto len = static_cast<std::uint32_t>(text.size());
        std::memcpy(out.raw_, &p, sizeof p);
        std::memcpy(out.raw_ + 8, &len, sizeof len);
        out.raw_[kTag] = static_cast<unsigned char>(Kind::String) | 0x80;
    }
    return out;
}

inline LuaValue LuaValue::short_string_at(const char* text, std::size_t size) {
    if constexpr (std::endian::native != std::endian::little) {
        return string_view_of({text, size});
    } else {
        // Two whole words, cut to the string and tagged in registers: no copy of a variable
        // length and no narrow store that a wide read then waits for.
        std::uint64_t lo, hi;
        std::memcpy(&lo, text, 8);
        std::memcpy(&hi, text + 8, 8);
        if (size < 8) lo &= (std::uint64_t{1} << (8 * size)) - 1;
        hi = size <= 8 ? 0 : hi & ((std::uint64_t{1} << (8 * (size - 8))) - 1);
        hi |= std::uint64_t{static_cast<unsigned>(Kind::String) | (size << 3)} << 56;
        LuaValue out;
        std::memcpy(out.raw_, &lo, 8);
        std::memcpy(out.raw_ + 8, &hi, 8);
        return out;
    }
}

inline LuaValue LuaValue::table_of(const detail::TableData* table) {
    LuaValue out;
    std::memcpy(out.raw_, &table, sizeof table);
    out.raw_[kTag] = static_cast<unsigned char>(Kind::Table);
    return out;
}

inline bool operator==(const LuaValue& a, const LuaValue& b) {
    // Equal values have equal bytes, but for floats (NaN, signed zeros) and long strings (two
    // copies of the text); unused bytes are always zero.
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a.raw_, 8);
    std::memcpy(&a1, a.raw_ + 8, 8);
    std::memcpy(&b0, b.raw_, 8);
    std::memcpy(&b1, b.raw_ + 8, 8);
    if (a0 == b0 && a1 == b1) return !a.is_float() || a.as_float() == a.as_float();
    if (a.kind() != b.kind()) return false;
    if (a.is_float()) return a.as_float() == b.as_float();
    if (a.is_string() && !a.inline_string() && !b.inline_string())
        return a.as_string() == b.as_string();
    return false;
}

// The value if it is a table, otherwise an empty table.
inline LuaTable table(const LuaValue& value) {
    return value.is_table() ? value.as_table() : LuaTable();
}
template <typename K>
LuaTable LuaTable::table(const K& key) const {
    return overview::table(get(key));
}

// The number if the value is an integer or a finite float (booleans never count), else nothing.
std::optional<double> number(const LuaValue& value);
// The number, or `fallback` (0 unless given).
inline double numeric(const LuaValue& value, double fallback = 0) {
    return number(value).value_or(fallback);
}

// Bump allocator for one document; frees everything at once.
class LuaArena {
  public:
    LuaArena() = default;
    LuaArena(const LuaArena&) = delete;
    LuaArena& operator=(const LuaArena&) = delete;
    ~LuaArena();
    void* allocate(std::size_t bytes, std::size_t align = 8);
    // Lends the arena memory it does not own and must not outlive; allocations take it first.
    // A block that follows the previous one extends it.
    void adopt(char* begin, std::size_t size);
    // Takes a block from std::malloc of `size` bytes, freed with the arena.
    void own(void* block, std::size_t size);
    std::size_t reserved_bytes() const { return reserved_; }

  private:
    struct Chunk;
    struct Owned;
    Owned* owned_ = nullptr;
    char* lent_next_ = nullptr;
    char* lent_limit_ = nullptr;
    Chunk* head_ = nullptr;
    char* next_ = nullptr;
    char* limit_ = nullptr;
    std::size_t reserved_ = 0;
    std::size_t chunk_size_ = 16 * 1024;
};

// Owner of one file's values. Not copyable; share it through shared_ptr.
class LuaDocument {
  public:
    LuaDocument() = default;
    LuaDocument(const LuaDocument&) = delete;
    LuaDocument& operator=(const LuaDocument&) = delete;

    LuaTable root() const { return root_; }
    // Bytes the document holds (for measurements).
    std::size_t arena_bytes() const { return arena_.reserved_bytes() + text_.capacity(); }

  private:
    friend class LuaReader;
    friend class LuaDocumentBuilder;
    std::string text_;  // the file's text, whose consumed part the reader lent to the arena
    LuaArena arena_;
    LuaTable root_;
};

using LuaDocumentPtr = std::shared_ptr<const LuaDocument>;

// Builds documents by hand (tests, tools): tables are assembled from entries in order.
class LuaDocumentBuilder {
  public:
    LuaDocumentBuilder();
    // Copies the text into the document when it does not fit inline.
    LuaValue string(std::string_view text);
    // A table of these entries; a later equal key replaces the earlier value in place, nil
    // values remove the key.
    LuaValue table(const LuaEntry* entries, std::size_t count);
    LuaValue table(std::initializer_list<LuaEntry> entries) {
        return table(entries.begin(), entries.size());
    }
    LuaDocumentPtr finish(LuaValue root);

  private:
    std::shared_ptr<LuaDocument> doc_;
};

}  // namespace varnel::overview
