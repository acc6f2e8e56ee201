#pragma once
// A game installation in a temporary folder, with its pathTbl, a settings file, and helpers
// to write saved-variables sources and wait for what the sync writes.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "addons/flavours.h"
#include "app/log.h"
#include "app/settings.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace varnel::test {

namespace fs = std::filesystem;

class Game {
  public:
    explicit Game(std::vector<std::string> flavours = {"retail"}) {
        for (const auto& flavour : flavours) {
            fs::path folder =
                dir.path() / "World of Warcraft" / std::string(addons::addon_dir_name(flavour));
            write_file(folder / std::string(addons::game_executable_name(flavour)), "exe");
            auto record = addons::check_path_is_wow(folder, flavour);
            if (!record) throw std::runtime_error("not a game folder: " + folder.string());
            paths.set(flavour, *record);
        }
        settings = std::make_unique<settings::SettingsStore>(dir / "config.json");
    }

    addons::PathRecord record(const std::string& flavour = "retail") const {
        return *paths.find(flavour);
    }
    fs::path save_path(const std::string& flavour = "retail") const {
        return record(flavour).savePath;
    }
    // <wtfPath>/<account>/SavedVariables, created.
    fs::path saved(const std::string& account, const std::string& flavour = "retail") const {
        fs::path folder =
            record(flavour).wtfPath / platform::path_from_utf8(account) / "SavedVariables";
        fs::create_directories(folder);
        return folder;
    }
    fs::path source(const std::string& account, const std::string& flavour = "retail") const {
        return saved(account, flavour) / "Corvane.lua";
    }
    void select(const std::string& account, bool on = true, const std::string& flavour = "retail") {
        settings->update([&](settings::Record& r) {
            if (on)
                r["sync_account"][flavour][account] = true;
            else
                r["sync_account"][flavour].erase(account);
        });
    }

    TempDir dir;
    addons::PathTable paths;
    std::unique_ptr<settings::SettingsStore> settings;
};

// A saved-variables text with a few of the copied keys, marked with `version`, padded with
// `padding` bytes inside the bag block.
inline std::string corvane_source(int version, std::size_t padding = 0) {
    std::string text = fmt::format(
        "CorvaneData = {{\n"
        "[\"playerInfo\"] = {{\n"
        "\t[\"Alice-Realm\"] = {{\n"
        "\t\t[\"level\"] = {},\n"
        "\t}},\n"
        "}},\n"
        "[\"Money\"] = {{\n"
        "\t[\"Alice-Realm\"] = {},\n"
        "}},\n"
        "[\"bag\"] = {{\n",
        version, version * 100);
    while (text.size() < padding) text += "\t[\"item\"] = { 12345, \"暗月卡片\" },\n";
    text += "}},\n}\n";
    return text;
}

// Log records with the time they were written.
class TimedLog {
  public:
    using Clock = std::chrono::steady_clock;
    struct Record {
        Clock::time_point at;
        log::Level level;
        std::string text;
    };
    TimedLog() {
        id_ = log::setup_logging().add_observer([this](log::Level level, const std::string& m) {
            std::lock_guard lock(mutex_);
            records_.push_back({Clock::now(), level, m});
        });
    }
    ~TimedLog() { log::setup_logging().remove_observer(id_); }
    std::vector<Record> matching(std::string_view needle) const {
        std::lock_guard lock(mutex_);
        std::vector<Record> found;
        for (const auto& r : records_)
            if (r.text.find(needle) != std::string::npos) found.push_back(r);
        return found;
    }
    std::size_t count(std::string_view needle) const { return matching(needle).size(); }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return records_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<Record> records_;
    int id_;
};

// Polls `done` every 10 ms until it holds or `timeout` passes.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// Empty also while the file cannot be opened: on Windows a file being replaced refuses
// readers for a moment.
inline std::string read_or_empty(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return {};
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace varnel::test
