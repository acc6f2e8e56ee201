#include "app/settings.h"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/file_routines.h"
#include "platform/text.h"

namespace varnel::settings {

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 7> kSwitches = {"first",        "auto_start",   "auto_sync",
                                                  "auto_backup",  "auto_corvane", "auto_varnelx",
                                                  "auto_ostravel"};
constexpr std::array<const char*, 3> kRetiredSwitches = {"auto_varnel", "auto_varnelvip",
                                                         "auto_varnelai"};
constexpr std::array<const char*, 6> kFlavours = {"forever", "retail",      "classic",
                                                  "titan",   "anniversary", "era"};
constexpr const char* kRetiredFlavour = "en_classic";

// Deeper nesting than any settings file has is treated as damage, which also keeps the
// recursive writer's stack bounded.
constexpr int kMaxDepth = 512;

bool nesting_within_limit(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// An integer literal beyond the 64-bit range is held as its own digits (a binary value of this
// subtype), so it is written back exactly as it was read rather than as a rounded float.
constexpr std::uint64_t kVerbatimNumber = 0x56;

// Builds the record the way the library's own parser does, except for such integers.
class RecordBuilder final : public nlohmann::json_sax<Record> {
  public:
    explicit RecordBuilder(Record& root) : root_(root) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t& text) override {
        if (text.find_first_of(".eE") == string_t::npos)
            return add(Record::binary(std::vector<std::uint8_t>(text.begin(), text.end()),
                                      kVerbatimNumber));
        return add(value);
    }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t&) override { return false; }  // JSON text has none
    bool start_object(std::size_t) override {
        open_.push_back(place(Record::object()));
        return true;
    }
    bool key(string_t& name) override {
        key_ = &(*open_.back())[name];  // a repeated member keeps its first place
        return true;
    }
    bool end_object() override {
        open_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        open_.push_back(place(Record::array()));
        return true;
    }
    bool end_array() override {
        open_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

  private:
    Record* place(Record value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        if (open_.back()->is_array()) {
            open_.back()->push_back(std::move(value));
            return &open_.back()->back();
        }
        *key_ = std::move(value);
        return key_;
    }
    bool add(Record value) {
        place(std::move(value));
        return true;
    }

    Record& root_;
    std::vector<Record*> open_;
    Record* key_ = nullptr;
};

// The whole text as a record; nothing when the strict parser refuses it.
std::optional<Record> parse_record(const std::string& text) {
    Record record;
    RecordBuilder builder(record);
    if (!Record::sax_parse(text, &builder)) return std::nullopt;
    return record;
}

std::optional<std::string> read_whole(const fs::path& file) {
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) return std::nullopt;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;  // a folder or an unreadable file in its place
    }
}

void add_missing(Record& object, const char* key, Record value) {
    if (!object.contains(key)) object[key] = std::move(value);
}

// Python's repr of a float: the shortest text that reads back to the same value, in
// positional form for decimal exponents -4..15, else d.ddde±XX.
void write_float(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-Infinity" : "Infinity";
        return;
    }
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));
    // sci is "[-]d[.ddd]e±XX"
    bool negative = sci.front() == '-';
    if (negative) sci.remove_prefix(1);
    std::size_t e_pos = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e_pos)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    std::from_chars(exp_text.data() + (exp_text.front() == '+' ? 1 : 0),
                    exp_text.data() + exp_text.size(), exponent);
    if (negative) out += '-';
    if (exponent < -4 || exponent >= 16) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += exponent < 0 ? "e-" : "e+";
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
    } else {
        auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            out += digits;
            out.append(int_len - digits.size(), '0');
            out += ".0";
        } else {
            out.append(digits, 0, int_len);
            out += '.';
            out.append(digits, int_len);
        }
    }
}

// Python's string form without ASCII escaping: only '"', '\\' and control characters below
// 0x20 are escaped. The text must be valid UTF-8.
void write_string(std::string& out, std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) {
            std::size_t len = (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
            if (len == 0 || i + len > s.size())
                throw std::invalid_argument("settings text is not valid UTF-8");
            char32_t cp = b & (0xFF >> (len + 1));
            for (std::size_t k = 1; k < len; ++k) {
                auto c = static_cast<unsigned char>(s[i + k]);
                if ((c >> 6) != 2) throw std::invalid_argument("settings text is not valid UTF-8");
                cp = (cp << 6) | (c & 0x3F);
            }
            bool overlong =
                (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                throw std::invalid_argument("settings text is not valid UTF-8");
            out.append(s, i, len);
            i += len;
            continue;
        }
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (b < 0x20) {
                    out += "\\u00";
                    out += kHex[b >> 4];
                    out += kHex[b & 0xF];
                } else {
                    out += static_cast<char>(b);
                }
        }
        ++i;
    }
    out += '"';
}

void write_value(std::string& out, const Record& value, int depth) {
    auto newline = [&](int level) {
        out += '\n';
        out.append(static_cast<std::size_t>(level) * 2, ' ');
    };
    switch (value.type()) {
        case Record::value_t::object: {
            if (value.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                write_string(out, key);
                out += ": ";
                write_value(out, member, depth + 1);
            }
            newline(depth);
            out += '}';
            return;
        }
        case Record::value_t::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                newline(depth + 1);
                write_value(out, element, depth + 1);
            }
            newline(depth);
            out += ']';
            return;
        }
        case Record::value_t::string:
            write_string(out, value.get_ref<const std::string&>());
            return;
        case Record::value_t::boolean:
            out += value.get<bool>() ? "true" : "false";
            return;
        case Record::value_t::number_integer:
            out += std::to_string(value.get<std::int64_t>());
            return;
        case Record::value_t::number_unsigned:
            out += std::to_string(value.get<std::uint64_t>());
            return;
        case Record::value_t::number_float:
            write_float(out, value.get<double>());
            return;
        case Record::value_t::binary: {
            const auto& bytes = value.get_binary();
            if (bytes.has_subtype() && bytes.subtype() == kVerbatimNumber) {
                out.append(bytes.begin(), bytes.end());
                return;
            }
            out += "null";
            return;
        }
        case Record::value_t::null:
        case Record::value_t::discarded:
            out += "null";
            return;
    }
}

}  // namespace

bool truth(const Record& value) {
    switch (value.type()) {
        case Record::value_t::boolean:
            return value.get<bool>();
        case Record::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case Record::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case Record::value_t::number_float:
            return value.get<double>() != 0.0;
        case Record::value_t::string:
            return !value.get_ref<const std::string&>().empty();
        case Record::value_t::object:
        case Record::value_t::array:
            return !value.empty();
        case Record::value_t::binary:  // an integer beyond 64 bits, never zero
            return true;
        case Record::value_t::null:
        case Record::value_t::discarded:
            return false;
    }
    return false;
}

bool member_truth(const Record& object, std::string_view key, bool absent) {
    if (!object.is_object()) return absent;
    auto it = object.find(std::string(key));
    return it == object.end() ? absent : truth(*it);
}

Record default_record() {
    Record record = Record::object();
    for (const char* key : kSwitches) record[key] = true;
    Record paths = Record::object();
    Record accounts = Record::object();
    for (const char* flavour : kFlavours) {
        paths[flavour] = "";
        accounts[flavour] = Record::object();
    }
    record["path"] = std::move(paths);
    record["sync_account"] = std::move(accounts);
    return record;
}

namespace {

Record migrate(const fs::path& file) {
    auto text = read_whole(file);
    if (!text) return default_record();
    // A byte-order mark makes the file invalid, as does anything the strict parser refuses.
    if (text->starts_with("\xEF\xBB\xBF") || !nesting_within_limit(*text)) return default_record();
    std::optional<Record> parsed = parse_record(*text);
    if (!parsed || !parsed->is_object()) return default_record();
    Record record = std::move(*parsed);

    for (const char* key : kSwitches) add_missing(record, key, true);
    for (const char* key : kRetiredSwitches) record.erase(key);
    add_missing(record, "path", Record::object());
    add_missing(record, "sync_account", Record::object());
    Record& paths = record["path"];
    Record& accounts = record["sync_account"];
    if (!paths.is_object() || !accounts.is_object()) return default_record();
    for (const char* flavour : {"forever", "retail"}) {
        add_missing(paths, flavour, "");
        add_missing(accounts, flavour, Record::object());
    }
    paths.erase(kRetiredFlavour);
    accounts.erase(kRetiredFlavour);
    for (const char* key : {"overview_columns", "overview_filters"}) {
        auto it = record.find(key);
        if (it != record.end() && it->is_object()) it->erase(kRetiredFlavour);
    }
    auto version = record.find("overview_game_version");
    if (version != record.end() && *version == kRetiredFlavour) *version = "classic";
    for (const char* flavour : {"classic", "titan", "anniversary", "era"})
        add_missing(paths, flavour, "");
    for (const char* flavour : {"classic", "titan", "anniversary", "era"})
        add_missing(accounts, flavour, Record::object());
    return record;
}

}  // namespace

Record load_config(const fs::path& file) {
    try {
        return migrate(file);
    } catch (const std::exception&) {
        return default_record();  // whatever the damage, the program starts on defaults
    }
}

std::string dump_config(const Record& record) {
    std::string out;
    write_value(out, record, 0);
    return out;
}

void save_config(const Record& record, const fs::path& file) {
    // Written whole beside the file and renamed over it: a crash or a full disk during a save
    // keeps the previous settings, and a reader never meets half a file.
    std::string text = dump_config(record);  // first: a bad record leaves the file
    std::error_code ec;
    if (!fs::is_directory(file.parent_path().empty() ? fs::path(".") : file.parent_path(), ec))
        throw fs::filesystem_error("cannot write the settings file", file,
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    _atomic_write_text(file, text);
}

SettingsStore::SettingsStore(fs::path file) : file_(std::move(file)), record_(load_config(file_)) {}

Record SettingsStore::snapshot() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void SettingsStore::update(const std::function<void(Record&)>& change) {
    std::lock_guard lock(mutex_);
    change(record_);
    save_config(record_, file_);
}

}  // namespace varnel::settings
