// The folder watcher on real folders: what it reports, and how it stops.
#include "platform/folder_watcher.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

TEST(FolderWatcher, TwoWatchersOfOneFolderEachReportAndStopAlone) {
    test::TempDir dir;
    Recorder first, second;
    FolderWatcher a, b;
    a.schedule(dir.path(), [&](const FolderEvent& e) { first(e); });
    b.schedule(dir.path(), [&](const FolderEvent& e) { second(e); });
    a.start();
    b.start();
    test::write_file(dir / "one", "1");
    EXPECT_TRUE(first.wait_for(is(FolderEventKind::Created, dir / "one")));
    EXPECT_TRUE(second.wait_for(is(FolderEventKind::Created, dir / "one")));
    a.stop();
    ASSERT_TRUE(a.join(2000ms));
    test::write_file(dir / "two", "2");
    EXPECT_TRUE(second.wait_for(is(FolderEventKind::Created, dir / "two")));
    EXPECT_TRUE(b.is_alive());
    for (const auto& e : first.events()) EXPECT_NE(e.src_path, dir / "two");
}

#ifdef __linux__
int thread_count() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    return -1;
}

int inotify_instances() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == "anon_inode:inotify") ++count;
    }
    return count;
}

TEST(FolderWatcher, ManyWatchersShareOneSystemInstanceAndOneThread) {
    // More watchers than the 128 inotify instances the system gives a user by default.
    constexpr int kCount = 150;
    test::TempDir dir;
    const int threads_before = thread_count();
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::unique_ptr<FolderWatcher>> watchers;
    for (int i = 0; i < kCount; ++i) {
        const fs::path folder = dir / std::to_string(i);
        fs::create_directory(folder);
        auto& recorder = *recorders.emplace_back(std::make_unique<Recorder>());
        auto& watcher = *watchers.emplace_back(std::make_unique<FolderWatcher>());
        watcher.schedule(folder, [&recorder](const FolderEvent& e) { recorder(e); });
        watcher.start();
    }
    EXPECT_EQ(inotify_instances(), 1);
    EXPECT_LE(thread_count(), threads_before + 1);
    for (int i = 0; i < kCount; ++i) test::write_file(dir / std::to_string(i) / "Corvane.lua", "x");
    for (int i = 0; i < kCount; ++i) {
        const fs::path file = dir / std::to_string(i) / "Corvane.lua";
        ASSERT_TRUE(recorders[i]->wait_for(is(FolderEventKind::Created, file))) << i;
        for (const auto& e : recorders[i]->events()) EXPECT_EQ(e.src_path, file) << i;
    }
}

TEST(FolderWatcher, MoveBetweenTwoWatchedFoldersIsADeletionInOneAndACreationInTheOther) {
    test::TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    Recorder in_a, in_b;
    FolderWatcher a, b;
    a.schedule(dir / "a", [&](const FolderEvent& e) { in_a(e); });
    b.schedule(dir / "b", [&](const FolderEvent& e) { in_b(e); });
    a.start();
    b.start();
    test::write_file(dir / "a" / "Corvane.lua", "x");
    ASSERT_TRUE(in_a.wait_for(is(FolderEventKind::Created, dir / "a" / "Corvane.lua")));
    fs::rename(dir / "a" / "Corvane.lua", dir / "b" / "Corvane.lua");
    EXPECT_TRUE(in_a.wait_for(is(FolderEventKind::Deleted, dir / "a" / "Corvane.lua")));
    EXPECT_TRUE(in_b.wait_for(is(FolderEventKind::Created, dir / "b" / "Corvane.lua")));
    for (const auto& e : in_b.events()) EXPECT_NE(e.kind, FolderEventKind::Moved);
}
#endif

}  // namespace
}  // namespace varnel::platform
