#include "overview/lua_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>

#include "overview/lua_table_scratch.h"
#include "platform/page_blocks.h"

namespace varnel::overview {

namespace detail {
const TableData kEmptyTable{0, 0, 0, 0};
}

namespace {

constexpr unsigned char kHeapString = 0x80;
constexpr std::size_t kInlineMax = 15;
constexpr std::uint32_t kLinearMax = 8;  // tables this small are searched linearly
// Arrays from this size on become their table's block instead of being copied into the arena.
constexpr std::size_t kOwnArrayFrom = 64 << 10;

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

}  // namespace

// ---- LuaValue ----

LuaValue LuaValue::floating(double v) {
    LuaValue out;
    std::memcpy(out.raw_, &v, sizeof v);
    out.raw_[kTag] = static_cast<unsigned char>(Kind::Float);
    return out;
}

LuaValue LuaValue::boolean(bool v) {
    LuaValue out;
    out.raw_[0] = v ? 1 : 0;
    out.raw_[kTag] = static_cast<unsigned char>(Kind::Boolean);
    return out;
}

std::string_view LuaValue::as_string() const {
    if (inline_string()) {
        return {reinterpret_cast<const char*>(raw_), static_cast<std::size_t>(raw_[kTag] >> 3)};
    }
    const char* p;
    std::uint32_t len;
    std::memcpy(&p, raw_, sizeof p);
    std::memcpy(&len, raw_ + 8, sizeof len);
    return {p, len};
}

std::int64_t LuaValue::as_integer() const {
    std::int64_t v;
    std::memcpy(&v, raw_, sizeof v);
    return v;
}

double LuaValue::as_float() const {
    double v;
    std::memcpy(&v, raw_, sizeof v);
    return v;
}

LuaTable LuaValue::as_table() const {
    const detail::TableData* p;
    std::memcpy(&p, raw_, sizeof p);
    return LuaTable(p);
}

std::size_t LuaValue::hash() const {
    switch (kind()) {
        case Kind::String:
            return std::hash<std::string_view>{}(as_string());
        case Kind::Integer:
            return mix(static_cast<std::uint64_t>(as_integer()));
        case Kind::Float:
            return mix(std::bit_cast<std::uint64_t>(as_float()) ^ 0x5bd1e995ULL);
        case Kind::Boolean:
            return as_boolean() ? 1 : 2;
        case Kind::Table:
            return mix(reinterpret_cast<std::uintptr_t>(as_table().data()));
        case Kind::Nil:
            return 0;
    }
    return 0;
}

std::optional<double> number(const LuaValue& value) {
    if (value.is_integer()) return static_cast<double>(value.as_integer());
    if (value.is_float() && std::isfinite(value.as_float())) return value.as_float();
    return std::nullopt;
}

// ---- LuaTable ----

LuaValue LuaTable::get(const LuaValue& key) const {
    if (key.is_integer()) return get(key.as_integer());
    return get_entry(key);
}

LuaValue LuaTable::get_entry(const LuaValue& key) const {
    const std::uint32_t n = data_->size - data_->array_size;
    const LuaEntry* e = data_->entries() + data_->array_size;
    if (data_->index_mask == 0) {
        for (std::uint32_t i = 0; i < n; ++i) {
            if (e[i].key == key) return e[i].value;
        }
        return {};
    }
    const std::uint32_t* index = data_->index();
    for (std::size_t slot = key.hash() & data_->index_mask;;
         slot = (slot + 1) & data_->index_mask) {
        const std::uint32_t at = index[slot];
        if (at == 0) return {};
        if (e[at - 1].key == key) return e[at - 1].value;
    }
}

LuaValue LuaTable::get(std::string_view key) const {
    // Long keys point at the caller's text only for the duration of the lookup.
    return get(LuaValue::string_view_of(key));
}

LuaValue LuaTable::get(std::int64_t key) const {
    if (key >= 1 && static_cast<std::uint64_t>(key) <= data_->array_size)
        return data_->entries()[key - 1].value;
    return get_entry(LuaValue::integer(key));
}

// ---- LuaArena ----

struct LuaArena::Owned {
    Owned* next;
    void* block;
};

struct LuaArena::Chunk {
    Chunk* next;
    std::size_t size;
    bool pages;  // from allocate_pages, else from operator new
};

namespace {
// Chunks double from 16 KiB; from this size on they come straight from the system in large
// steps, so that a big document costs few page faults.
constexpr std::size_t kPagesFrom = 1u << 20;
constexpr std::size_t kPagesStep = 8u << 20;
}  // namespace

LuaArena::~LuaArena() {
    // The list may lie in lent memory, which outlives the arena.
    for (Owned* o = owned_; o != nullptr; o = o->next) std::free(o->block);
    while (head_) {
        Chunk* next = head_->next;
        if (head_->pages) {
            platform::free_pages(head_, head_->size);
        } else {
            ::operator delete(head_);
        }
        head_ = next;
    }
}

void LuaArena::own(void* block, std::size_t size) {
    auto* node = static_cast<Owned*>(allocate(sizeof(Owned), alignof(Owned)));
    *node = {owned_, block};
    owned_ = node;
    reserved_ += size;
}

void LuaArena::adopt(char* begin, std::size_t size) {
    if (begin != lent_limit_) lent_next_ = begin;
    lent_limit_ = begin + size;
}

void* LuaArena::allocate(std::size_t bytes, std::size_t align) {
    const auto mask = ~(static_cast<std::uintptr_t>(align) - 1);
    if (lent_next_ != nullptr) {
        const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(lent_next_) + align - 1) & mask;
        if (at + bytes <= reinterpret_cast<std::uintptr_t>(lent_limit_)) {
            lent_next_ = reinterpret_cast<char*>(at + bytes);
            return reinterpret_cast<void*>(at);
        }
    }
    auto p = reinterpret_cast<std::uintptr_t>(next_);
    std::uintptr_t aligned = (p + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    if (next_ == nullptr || aligned + bytes > reinterpret_cast<std::uintptr_t>(limit_)) {
        // A larger request gets a chunk of its own size.
        std::size_t size = std::max(chunk_size_, bytes + sizeof(Chunk) + align);
        Chunk* chunk = nullptr;
        if (size >= kPagesFrom) {
            size = (size + kPagesStep - 1) / kPagesStep * kPagesStep;
            chunk = static_cast<Chunk*>(platform::allocate_pages(size));
            if (chunk) chunk->pages = true;
        }
        if (!chunk) {
            chunk = static_cast<Chunk*>(::operator new(size));
            chunk->pages = false;
        }
        chunk_size_ = std::min<std::size_t>(chunk_size_ * 2, kPagesStep);
        chunk->next = head_;
        chunk->size = size;
        head_ = chunk;
        reserved_ += size;
        next_ = reinterpret_cast<char*>(chunk + 1);
        limit_ = reinterpret_cast<char*>(chunk) + size;
        p = reinterpret_cast<std::uintptr_t>(next_);
        aligned = (p + align - 1) & ~(static_cast<std::uintptr_t>(align) - 1);
    }
    next_ = reinterpret_cast<char*>(aligned + bytes);
    return reinterpret_cast<void*>(aligned);
}

// ---- TableScratch ----

namespace detail {

std::uint32_t index_slots_for(std::uint32_t size) {
    if (size <= kLinearMax) return 0;
    return std::bit_ceil(size * 2);
}

EntryArray::~EntryArray() { std::free(block_); }

void EntryArray::push_back(const LuaEntry& e) {
    if (size_ == capacity_) reserve(std::max<std::size_t>(16, capacity_ * 2));
    entries()[size_++] = e;
}

void EntryArray::reserve(std::size_t capacity) {
    // realloc moves a large block by remapping its pages, without a copy or a second block.
    void* grown = std::realloc(block_, sizeof(TableData) + capacity * sizeof(LuaEntry));
    if (grown == nullptr) throw std::bad_alloc();
    block_ = static_cast<char*>(grown);
    capacity_ = capacity;
}

char* EntryArray::release() {
    char* out = block_;
    block_ = nullptr;
    size_ = capacity_ = 0;
    return out;
}

void TableScratch::clear() {
    entries_.clear();
    index_.clear();
    live_ = 0;
    array_.clear();
    array_live_ = 0;
    integer_keys_ = false;
}

void TableScratch::grow_index() {
    const std::size_t slots = std::bit_ceil(std::max<std::size_t>(32, entries_.size() * 4));
    index_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    // Later entries for an equal key overwrite earlier ones: a slot names the newest entry.
    for (std::uint32_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = entries_[i].key.hash() & mask;
        while (index_[slot] != 0 && !(entries_[index_[slot] - 1].key == entries_[i].key)) {
            slot = (slot + 1) & mask;
        }
        index_[slot] = i + 1;
    }
}

std::uint32_t* TableScratch::find_slot(const LuaValue& key) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = key.hash() & mask;
    while (index_[slot] != 0 && !(entries_[index_[slot] - 1].key == key)) {
        slot = (slot + 1) & mask;
    }
    return &index_[slot];
}

LuaEntry* TableScratch::find_entry(const LuaValue& key) {
    if (index_.empty()) {
        for (auto& e : entries_) {
            if (!e.value.is_nil() && e.key == key) return &e;
        }
        return nullptr;
    }
    const std::uint32_t at = *find_slot(key);
    return at != 0 && !entries_[at - 1].value.is_nil() ? &entries_[at - 1] : nullptr;
}

void TableScratch::set(const LuaValue& key, const LuaValue& value) {
    if (key.is_integer()) {
        const std::int64_t k = key.as_integer();
        const std::size_t n = array_.size();
        if (k >= 1 && static_cast<std::uint64_t>(k) <= n) {
            LuaValue& slot = array_[static_cast<std::size_t>(k - 1)].value;
            if (slot.is_nil() != value.is_nil()) value.is_nil() ? --array_live_ : ++array_live_;
            slot = value;
            return;
        }
        if (static_cast<std::uint64_t>(k) == n + 1 && !value.is_nil()) {
            append(value);
            return;
        }
        if (!value.is_nil()) integer_keys_ = true;
    }
    set_entry(key, value);
}

void TableScratch::append(const LuaValue& value) {
    array_.push_back({LuaValue::integer(static_cast<std::int64_t>(array_.size() + 1)), value});
    ++array_live_;
    // Keys given before the array reached them move into it.
    while (integer_keys_) {
        const LuaValue next = LuaValue::integer(static_cast<std::int64_t>(array_.size() + 1));
        LuaEntry* e = find_entry(next);
        if (e == nullptr) break;
        array_.push_back(*e);
        ++array_live_;
        e->value = {};
        --live_;
    }
}

void TableScratch::set_entry(const LuaValue& key, const LuaValue& value) {
    if (index_.empty()) {
        for (auto& e : entries_) {
            if (!e.value.is_nil() && e.key == key) {
                if (value.is_nil()) --live_;
                e.value = value;
                return;
            }
        }
        if (value.is_nil()) return;
        entries_.push_back({key, value});
        ++live_;
        if (entries_.size() > kLinearMax) grow_index();
        return;
    }
    std::uint32_t* slot = find_slot(key);
    if (*slot != 0 && !entries_[*slot - 1].value.is_nil()) {
        if (value.is_nil()) --live_;
        entries_[*slot - 1].value = value;
        return;
    }
    if (value.is_nil()) return;
    entries_.push_back({key, value});
    ++live_;
    *slot = static_cast<std::uint32_t>(entries_.size());
    if (entries_.size() * 2 > index_.size()) grow_index();
}

const TableData* TableScratch::finish(LuaArena& arena) {
    // The array ends at its first nil; integer keys after it become ordinary entries.
    std::size_t array = 0;
    while (array < array_.size() && !array_[array].value.is_nil()) ++array;
    const auto spilled = static_cast<std::uint32_t>(array_live_ - array);
    const std::uint32_t others = live_ + spilled;
    const auto size = static_cast<std::uint32_t>(array + others);
    if (size == 0) return &kEmptyTable;
    const std::uint32_t slots = index_slots_for(others);
    const std::size_t bytes =
        sizeof(TableData) + size * sizeof(LuaEntry) + slots * sizeof(std::uint32_t);
    const bool own = array * sizeof(LuaEntry) >= kOwnArrayFrom;
    void* block;
    LuaEntry* out;
    if (own) {
        // A large array becomes the table's block as it is, the rest put after it. Entries
        // after a hole move down in place: a forward copy never overwrites one not yet moved.
        const std::size_t room =
            (bytes - sizeof(TableData) + sizeof(LuaEntry) - 1) / sizeof(LuaEntry);
        array_.reserve(std::max(room, array_.size()));
        block = array_.block();
        out = array_.entries() + array;
    } else {
        block = arena.allocate(bytes, alignof(LuaEntry));
        out = reinterpret_cast<LuaEntry*>(static_cast<char*>(block) + sizeof(TableData));
        std::copy(array_.entries(), array_.entries() + array, out);
        out += array;
    }
    std::uint32_t n = 0;
    for (std::size_t i = array; i < array_.size(); ++i) {
        if (!array_[i].value.is_nil()) out[n++] = array_[i];
    }
    for (const auto& e : entries_) {
        if (!e.value.is_nil()) out[n++] = e;
    }
    auto* data = new (block) TableData{size, 0, static_cast<std::uint32_t>(array), 0};
    if (slots != 0) {
        data->index_mask = slots - 1;
        auto* index = const_cast<std::uint32_t*>(data->index());
        std::fill(index, index + slots, 0u);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::size_t slot = out[i].key.hash() & data->index_mask;
            while (index[slot] != 0) slot = (slot + 1) & data->index_mask;
            index[slot] = i + 1;
        }
    }
    if (own) arena.own(array_.release(), bytes);
    return data;
}

}  // namespace detail

// ---- LuaDocumentBuilder ----

LuaDocumentBuilder::LuaDocumentBuilder() : doc_(std::make_shared<LuaDocument>()) {}

LuaValue LuaDocumentBuilder::string(std::string_view text) {
    if (text.size() <= kInlineMax) return LuaValue::string_view_of(text);
    auto* p = static_cast<char*>(doc_->arena_.allocate(text.size(), 1));
    std::memcpy(p, text.data(), text.size());
    return LuaValue::string_view_of({p, text.size()});
}

LuaValue LuaDocumentBuilder::table(const LuaEntry* entries, std::size_t count) {
    detail::TableScratch scratch;
    for (std::size_t i = 0; i < count; ++i) scratch.set(entries[i].key, entries[i].value);
    return LuaValue::table_of(scratch.finish(doc_->arena_));
}

LuaDocumentPtr LuaDocumentBuilder::finish(LuaValue root) {
    doc_->root_ = overview::table(root);
    return std::move(doc_);
}

}  // namespace varnel::overview
