#pragma once
// The settings file config.json: loading with its migrations, the written form, and the one
// shared record. load_config/save_config may run on any thread; SettingsStore is the shared
// record: any thread reads through it, only the interface thread changes it.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace varnel::settings {

// Member order is kept as read; members added by loading are appended.
using Record = nlohmann::ordered_json;

// The one reading of a truth value in the record, for a hand-edited file too: true, a non-zero
// number, a non-empty text, list or object; false, 0, "", null and empty ones are false.
bool truth(const Record& value);
// The truth of member `key` of `object`; `absent` when there is no such member (or `object` is
// no object).
bool member_truth(const Record& object, std::string_view key, bool absent);

// The default record (every switch true, six empty paths, six empty account maps).
Record default_record();
// Reads `file` and applies every migration; any damaged or missing file gives the default.
Record load_config(const std::filesystem::path& file);
// The exact written form: two-space indentation, UTF-8 as is, `{}` for an empty object, no
// final newline.
std::string dump_config(const Record& record);
// Writes `file` in place (truncating); failures throw.
void save_config(const Record& record, const std::filesystem::path& file);

// The program's shared settings record. Reads and changes hold one lock, so a worker's read
// never sees half of a change.
class SettingsStore {
  public:
    explicit SettingsStore(std::filesystem::path file);  // loads at once

    // Copy of the whole record (any thread).
    Record snapshot() const;
    // Runs `reader` under the lock (any thread); keep it short.
    template <typename F>
    auto read(F&& reader) const {
        std::lock_guard lock(mutex_);
        return reader(static_cast<const Record&>(record_));
    }
    // Changes the record and saves it, under the lock (interface thread). A failed save
    // throws; the change stays in memory.
    void update(const std::function<void(Record&)>& change);

    const std::filesystem::path& file() const { return file_; }

  private:
    std::filesystem::path file_;
    mutable std::mutex mutex_;
    Record record_;
};

}  // namespace varnel::settings
