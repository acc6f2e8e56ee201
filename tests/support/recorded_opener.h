#pragma once
// A recording stand-in of the desktop's opener (xdg-open) in a folder of its own: put first in
// PATH, it writes the arguments it was started with, one a line after "argc=N", then "end".
// For a started program pass env(); for this process, ScopedEnv(env()).

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace varnel::test {

class RecordedOpener {
  public:
    RecordedOpener() {
        namespace fs = std::filesystem;
        fs::create_directories(dir_ / "bin");
        write_file(dir_ / "bin" / "xdg-open",
                   "#!/bin/sh\n"
                   "{ printf 'argc=%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; "
                   "done; echo end; } > \"$VARNEL_OPEN_RECORD.tmp\"\n"
                   "mv \"$VARNEL_OPEN_RECORD.tmp\" \"$VARNEL_OPEN_RECORD\"\n");
        fs::permissions(dir_ / "bin" / "xdg-open", fs::perms::owner_all);
    }

    // PATH with the recorder first, and where it writes.
    std::map<std::string, std::string> env() const {
        const char* old = std::getenv("PATH");
        return {{"PATH", (dir_ / "bin").string() + ":" + (old ? old : "/usr/bin:/bin")},
                {"VARNEL_OPEN_RECORD", record_.string()}};
    }

    // What the opener received the last time, then forgets it; waits up to `limit` for the
    // detached opener to write.
    std::string take(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        namespace fs = std::filesystem;
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (!fs::exists(record_) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!fs::exists(record_)) return "(the opener never ran)";
        auto text = read_file(record_);
        fs::remove(record_);
        return text;
    }

    // The record of one opening of `target`.
    static std::string opened(const std::string& target) { return "argc=1\n" + target + "\nend\n"; }

  private:
    TempDir dir_;
    std::filesystem::path record_ = dir_ / "opened.txt";
};

}  // namespace varnel::test
