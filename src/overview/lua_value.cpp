#include "overview/lua_value.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <new>

#include "overview/lua_table_scratch.h"
#include "platform/page_blocks.h"

namespace varnel::overview {

namespace detail {
const TableData kEmptyTable{0, 0};
}

namespace {

constexpr unsigned char kHeapString = 0x80;
constexpr std::size_t kInlineMax = 15;
constexpr std::uint32_t kLinearMax = 8;  // tables this small are searched linearly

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
    const std::uint32_t n = data_->size;
    const LuaEntry* e = data_->entries();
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

LuaValue LuaTable::get(std::int64_t key) const { return get(LuaValue::integer(key)); }

// ---- LuaArena ----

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

void TableScratch::clear() {
    entries_.clear();
    index_.clear();
    live_ = 0;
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

void TableScratch::set(const LuaValue& key, const LuaValue& value) {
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

const TableData* TableScratch::finish(LuaArena& arena) const {
    if (live_ == 0) return &kEmptyTable;
    const std::uint32_t slots = index_slots_for(live_);
    const std::size_t bytes =
        sizeof(TableData) + live_ * sizeof(LuaEntry) + slots * sizeof(std::uint32_t);
    auto* data = new (arena.allocate(bytes, alignof(LuaEntry))) TableData{live_, 0};
    auto* out = const_cast<LuaEntry*>(data->entries());
    std::uint32_t n = 0;
    for (const auto& e : entries_) {
        if (!e.value.is_nil()) out[n++] = e;
    }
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
