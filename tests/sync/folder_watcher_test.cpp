// The folder watcher on real folders: what it reports, and how it stops.
#include "platform/folder_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/temp_dir.h"
#include "support/wine.h"

namespace varnel::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class Recorder {
  public:
    void operator()(const FolderEvent& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        cv_.notify_all();
    }
    // Waits until an event matching `match` arrived.
    template <typename Match>
    bool wait_for(Match match, std::chrono::milliseconds timeout = 3000ms) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] {
            for (const auto& e : events_)
                if (match(e)) return true;
            return false;
        });
    }
    std::vector<FolderEvent> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<FolderEvent> events_;
};

auto is(FolderEventKind kind, const fs::path& path) {
    return [=](const FolderEvent& e) { return e.kind == kind && e.src_path == path; };
}

struct Watched {
    test::TempDir dir;
    Recorder recorder;
    FolderWatcher watcher;
    Watched() {
        watcher.schedule(dir.path(), [this](const FolderEvent& e) { recorder(e); });
        watcher.start();
    }
};

TEST(FolderWatcher, ReportsCreatedModifiedMovedAndDeletedFiles) {
    Watched w;
    EXPECT_TRUE(w.watcher.is_alive());
    test::write_file(w.dir / "Corvane.lua", "a");
    EXPECT_TRUE(w.recorder.wait_for(is(FolderEventKind::Created, w.dir / "Corvane.lua")));
    EXPECT_TRUE(w.recorder.wait_for(is(FolderEventKind::Modified, w.dir / "Corvane.lua")));

    test::write_file(w.dir / "staged.tmp", "b");
    fs::rename(w.dir / "staged.tmp", w.dir / "Corvane.lua");
    EXPECT_TRUE(w.recorder.wait_for([&](const FolderEvent& e) {
        return e.kind == FolderEventKind::Moved && e.src_path == w.dir / "staged.tmp" &&
               e.dest_path == w.dir / "Corvane.lua" && !e.is_directory;
    }));

    fs::remove(w.dir / "Corvane.lua");
    EXPECT_TRUE(w.recorder.wait_for(is(FolderEventKind::Deleted, w.dir / "Corvane.lua")));
}

TEST(FolderWatcher, MarksFoldersAndIsNotRecursive) {
    Watched w;
    fs::create_directory(w.dir / "sub");
    EXPECT_TRUE(w.recorder.wait_for([&](const FolderEvent& e) {
        return e.kind == FolderEventKind::Created && e.src_path == w.dir / "sub" && e.is_directory;
    }));
    test::write_file(w.dir / "sub" / "Corvane.lua", "inside");
    test::write_file(w.dir / "marker", "m");  // events are in order: the marker comes last
    ASSERT_TRUE(w.recorder.wait_for(is(FolderEventKind::Created, w.dir / "marker")));
    for (const auto& e : w.recorder.events()) EXPECT_NE(e.src_path, w.dir / "sub" / "Corvane.lua");
}

TEST(FolderWatcher, MoveOutOfTheFolderIsADeletionAndMoveInACreation) {
    test::TempDir outside;
    Watched w;
    test::write_file(w.dir / "leaving", "x");
    test::write_file(outside / "arriving", "y");
    ASSERT_TRUE(w.recorder.wait_for(is(FolderEventKind::Created, w.dir / "leaving")));
    fs::rename(w.dir / "leaving", outside / "left");
    fs::rename(outside / "arriving", w.dir / "Corvane.lua");
    EXPECT_TRUE(w.recorder.wait_for(is(FolderEventKind::Deleted, w.dir / "leaving")));
    EXPECT_TRUE(w.recorder.wait_for(is(FolderEventKind::Created, w.dir / "Corvane.lua")));
}

TEST(FolderWatcher, StopsAndJoinsAndReportsNothingAfterwards) {
    Watched w;
    w.watcher.stop();
    EXPECT_TRUE(w.watcher.join(2000ms));
    EXPECT_FALSE(w.watcher.is_alive());
    test::write_file(w.dir / "late", "x");
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(w.recorder.events().empty());
}

TEST(FolderWatcher, ThreadEndsWhenTheFolderGoesAway) {
    if (!test::removed_folders_vanish_while_open())
        GTEST_SKIP() << "this system keeps a removed folder while it is watched";
    test::TempDir parent;
    fs::create_directory(parent / "SavedVariables");
    FolderWatcher watcher;
    watcher.schedule(parent / "SavedVariables", [](const FolderEvent&) {});
    watcher.start();
    fs::remove_all(parent / "SavedVariables");
    EXPECT_TRUE(watcher.join(3000ms));
    EXPECT_FALSE(watcher.is_alive());
}

TEST(FolderWatcher, FailsToScheduleAMissingFolderAndSurvivesAThrowingCallback) {
    test::TempDir dir;
    FolderWatcher missing;
    EXPECT_THROW(missing.schedule(dir / "absent", [](const FolderEvent&) {}), std::system_error);
    EXPECT_FALSE(missing.is_alive());

    Recorder recorder;
    FolderWatcher watcher;
    watcher.schedule(dir.path(), [&](const FolderEvent& e) {
        recorder(e);
        throw std::runtime_error("handler failed");
    });
    watcher.start();
    test::write_file(dir / "one", "1");
    test::write_file(dir / "two", "2");
    EXPECT_TRUE(recorder.wait_for(is(FolderEventKind::Created, dir / "two")));
    EXPECT_TRUE(watcher.is_alive());
}

}  // namespace
}  // namespace varnel::platform
