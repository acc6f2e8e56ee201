// The backup page's list: scans on a worker, polled results, rows rebuilt in slices, and
// refresh presses collapsed into one re-run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "platform/files.h"
#include "support/recording_dialogs.h"
#include "support/temp_dir.h"
#include "support/test_loop.h"
#include "sync/backup_listing.h"

namespace varnel::sync {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;
using test::write_file;

// Counts the calls the loop runs, so that the rows view knows which slice an operation
// belongs to.
class CountingLoop : public Dispatcher {
  public:
    void post(std::function<void()> call) override { post_after({}, std::move(call)); }
    void post_after(std::chrono::milliseconds delay, std::function<void()> call) override {
        loop.post_after(delay, [this, call = std::move(call)] {
            ++calls;
            call();
        });
    }
    test::TestLoop loop;
    int calls = 0;
};

struct Rows : BackupRowsView {
    explicit Rows(CountingLoop& loop) : loop_(loop) {}
    void remove_last_backup_row() override {
        ops.push_back(loop_.calls);
        rows.pop_back();
    }
    void add_backup_row(const BackupRow& row, bool latest) override {
        ops.push_back(loop_.calls);
        rows.push_back(row);
        if (latest) latest_rows.push_back(row.name);
    }
    void show_no_backups(bool shown) override { empty_line = shown; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.name);
        return out;
    }
    std::vector<BackupRow> rows;
    std::vector<std::string> latest_rows;
    std::vector<int> ops;  // per row operation, the loop call it ran in
    std::optional<bool> empty_line;

  private:
    CountingLoop& loop_;
};

struct Listing {
    Listing() : rows(loop), listing(rows, dialogs, loop, dir / "Varnel_Backups") {}
    bool settle() {
        return loop.loop.run_until([&] { return !listing.busy(); }, 10s);
    }
    void snapshot(const std::string& name, const std::string& account = "WOW1") {
        write_file(dir / "Varnel_Backups" / name / "retail" / account / "Corvane.lua", "x");
        write_file(dir / "Varnel_Backups" / name / "retail" / account / "VarnelX.lua", "x");
    }
    // A folder time the scan cannot miss, whatever the file system's time step.
    void touch() {
        fs::path folder = dir / "Varnel_Backups";
        std::error_code ec;
        platform::set_modified_time(folder, platform::modified_time(folder) + 2s, ec);
        ASSERT_FALSE(ec) << ec.message();
    }
    TempDir dir;
    CountingLoop loop;
    test::RecordingDialogs dialogs;
    Rows rows;
    BackupListing listing;
};

TEST(BackupListing, AMissingFolderShowsTheEmptyLineAndIsNotCreated) {
    Listing l;
    l.listing.refresh(false);
    ASSERT_TRUE(l.settle());
    EXPECT_EQ(l.rows.empty_line, true);
    EXPECT_TRUE(l.rows.rows.empty());
    EXPECT_FALSE(fs::exists(l.dir / "Varnel_Backups"));
    EXPECT_TRUE(l.dialogs.shown.empty());
}

TEST(BackupListing, RowsComeNewestFirstWithTheirContentsAndOneLatest) {
    Listing l;
    l.snapshot("20250101_080000");
    l.snapshot("20250301_090000", "WOW2");
    write_file(l.dir / "Varnel_Backups" / "20250201_080000", "a file, not a snapshot");
    fs::create_directories(l.dir / "Varnel_Backups" / "2025111_80000");
    l.listing.refresh();
    ASSERT_TRUE(l.settle());
    EXPECT_EQ(l.rows.rows,
              (std::vector<BackupRow>{{"20250301_090000", "2025-03-01 09:00:00", "正式服：WOW2"},
                                      {"20250101_080000", "2025-01-01 08:00:00", "正式服：WOW1"}}));
    EXPECT_EQ(l.rows.latest_rows, std::vector<std::string>{"20250301_090000"});
    EXPECT_EQ(l.rows.empty_line, false);
    EXPECT_EQ(l.listing.names(), l.rows.names());

    // Unforced and unchanged: no listing, no row touched.
    std::size_t ops = l.rows.ops.size();
    l.listing.refresh(false);
    ASSERT_TRUE(l.settle());
    EXPECT_EQ(l.rows.ops.size(), ops);
    // Forced but the same list: nothing redrawn either.
    l.listing.refresh(true);
    ASSERT_TRUE(l.settle());
    EXPECT_EQ(l.rows.ops.size(), ops);

    // A new snapshot: the old rows go (from the last), the new list comes, the new top is
    // the latest.
    l.snapshot("20250401_100000");
    l.touch();
    l.listing.refresh(false);
    ASSERT_TRUE(l.settle());
    EXPECT_EQ(l.rows.names(),
              (std::vector<std::string>{"20250401_100000", "20250301_090000", "20250101_080000"}));
    EXPECT_EQ(l.rows.latest_rows.back(), "20250401_100000");
    EXPECT_EQ(l.rows.ops.size(), ops + 2 + 3);

    // All removed: the empty line again.
    fs::remove_all(l.dir / "Varnel_Backups");
    l.listing.refresh();
    ASSERT_TRUE(l.settle());
    EXPECT_TRUE(l.rows.rows.empty());
    EXPECT_EQ(l.rows.empty_line, true);
}

TEST(BackupListing, PressesDuringAScanRunOneScanAndOneReRun) {
    Listing l;
    l.snapshot("20250101_080000");
    for (int i = 0; i < 3; ++i) l.listing.refresh();
    EXPECT_EQ(l.listing.scans(), 1u);
    ASSERT_TRUE(l.settle());
    EXPECT_EQ(l.listing.scans(), 2u);
    EXPECT_EQ(l.rows.names(), std::vector<std::string>{"20250101_080000"});
}

TEST(BackupListing, ManySnapshotsAreAddedAFewPerSlice) {
    Listing l;
    for (int i = 0; i < 300; ++i)
        fs::create_directories(
            l.dir / "Varnel_Backups" /
            fmt::format("2025{:02}{:02}_{:02}0000", 1 + i / 28 % 12, 1 + i % 28, i / 28 / 12 % 24));
    std::size_t expected = 0;
    for (const auto& e : fs::directory_iterator(l.dir / "Varnel_Backups"))
        expected += e.is_directory() ? 1 : 0;
    l.listing.refresh();
    ASSERT_TRUE(l.settle());
    ASSERT_EQ(l.rows.rows.size(), expected);
    EXPECT_TRUE(std::is_sorted(l.rows.rows.begin(), l.rows.rows.end(),
                               [](const auto& a, const auto& b) { return a.name > b.name; }));
    // No loop call did more than three row operations, so the window had a turn between.
    std::map<int, int> per_call;
    for (int call : l.rows.ops) ++per_call[call];
    int most = 0;
    for (const auto& [call, n] : per_call) most = std::max(most, n);
    EXPECT_LE(most, 3);
    EXPECT_GE(per_call.size(), expected / 3);
    EXPECT_EQ(l.rows.latest_rows.size(), 1u);
}

TEST(BackupListing, APageGoneDuringAScanIsLeftAlone) {
    CountingLoop loop;
    TempDir dir;
    test::RecordingDialogs dialogs;
    Rows rows(loop);
    for (int i = 1; i <= 9; ++i)
        fs::create_directories(dir / "Varnel_Backups" / fmt::format("2025010{}_080000", i));
    {
        BackupListing listing(rows, dialogs, loop, dir / "Varnel_Backups");
        listing.refresh();
    }
    loop.loop.run_for(200ms);  // the posted poll runs after the page is gone
    EXPECT_TRUE(rows.rows.empty());
}

}  // namespace
}  // namespace varnel::sync
