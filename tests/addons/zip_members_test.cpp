// The one ZIP member reader under the three archive readers: safe path parts, the member's
// declared facts, and streaming that never goes past its cap, on archives written byte by byte.
#include "app/zip_members.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "zip_builder.h"

namespace varnel::zip {
namespace {

namespace fs = std::filesystem;
using Parts = std::optional<std::vector<std::string>>;

TEST(ZipMembers, SafePartsLeadOnlyBelowTheFolder) {
    using namespace std::string_literals;
    const struct {
        std::string name;
        Parts parts;
    } cases[] = {
        {"Corvane/Corvane.toc", std::vector<std::string>{"Corvane", "Corvane.toc"}},
        {"VarnelUpdater\\_internal\\icon.ico",
         std::vector<std::string>{"VarnelUpdater", "_internal", "icon.ico"}},
        {"./a//b/", std::vector<std::string>{"a", "b"}},
        {"目录/文件.lua", std::vector<std::string>{"目录", "文件.lua"}},
        {"..a/b..", std::vector<std::string>{"..a", "b.."}},
        {"", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\Windows\\win.ini", std::nullopt},
        {"C:evil.exe", std::nullopt},
        {"a/C:/evil", std::nullopt},
        {"a/../../evil", std::nullopt},
        {"a\\..\\evil", std::nullopt},
        {"file.txt:stream", std::nullopt},
        {"a/b\0c"s, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_parts(c.name), c.parts) << c.name;

    test::TempDir dir;
    EXPECT_EQ(below(dir.path(), {"a", "b.txt"}), (dir.path() / "a" / "b.txt").lexically_normal());
    EXPECT_THROW(below(dir.path(), {}), std::invalid_argument);
    EXPECT_THROW(below(dir.path(), {"a", "..", ".."}), std::invalid_argument);
}

TEST(ZipMembers, FactsComeFromTheArchiveAsDeclared) {
    test::TempDir dir;
    test::ZipMember link("pkg/link", "target");
    link.external = 0120777u << 16;
    test::ZipMember tool("pkg/tool", "#!/bin/sh\n");
    tool.external = 0100755u << 16;
    test::ZipMember locked("pkg/locked", "x");
    locked.flags = 1;  // traditional encryption
    test::write_zip(dir / "a.zip", {{"pkg/"}, {"pkg/plain.txt", "hello"}, link, tool, locked},
                    "a comment");

    Archive archive(dir / "a.zip");
    EXPECT_EQ(archive.comment(), "a comment");
    const auto members = archive.members();
    ASSERT_EQ(members.size(), 5u);
    EXPECT_TRUE(members[0].folder);
    EXPECT_EQ(members[1].name, "pkg/plain.txt");
    EXPECT_TRUE(members[1].sizes_known);
    EXPECT_EQ(members[1].size, 5u);
    EXPECT_FALSE(members[1].symlink() || members[1].executable() || members[1].encrypted);
    EXPECT_TRUE(members[2].symlink());
    EXPECT_TRUE(members[3].executable());
    EXPECT_TRUE(members[4].encrypted);

    EXPECT_THROW(Archive(dir / "missing.zip"), Error);
    test::write_file(dir / "not.zip", "not an archive at all");
    try {
        Archive bad(dir / "not.zip");
        ADD_FAILURE() << "opened a file that is no archive";
    } catch (const Error& e) {
        EXPECT_EQ(e.stage, Error::Stage::open);
    }
}

TEST(ZipMembers, StreamingStopsBeforeTheCapIsPassed) {
    test::TempDir dir;
    const std::string big(3 * 1024 * 1024 + 17, 'v');  // more than one chunk, deflated
    test::ZipMember lying("lying", "0123456789");
    lying.declared_size = 4;  // claims less than it holds
    test::write_zip(
        dir / "s.zip",
        {{"ten", "0123456789"}, {"empty", ""}, {"big", big}, lying, {"stored", "abc", false}});
    Archive archive(dir / "s.zip");
    const auto members = archive.members();

    const struct {
        const char* what;
        std::size_t member;
        std::uint64_t cap;
        std::uint64_t bytes;
        bool over_cap;
    } cases[] = {
        {"exactly the cap", 0, 10, 10, false},
        {"one byte over", 0, 9, 0, true},
        {"empty member, no room", 1, 0, 0, false},
        {"several chunks", 2, big.size(), big.size(), false},
        {"several chunks, cut", 2, big.size() - 1, 3 * 1024 * 1024, true},
        {"more data than declared", 3, 4, 0, true},
        {"stored member", 4, 100, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string got;
        std::size_t largest = 0;
        const Streamed done = archive.stream(members[c.member], c.cap, [&](std::string_view chunk) {
            got.append(chunk);
            largest = std::max(largest, chunk.size());
        });
        EXPECT_EQ(done.bytes, c.bytes);
        EXPECT_EQ(done.over_cap, c.over_cap);
        EXPECT_EQ(got.size(), c.bytes);
        EXPECT_LE(got.size(), c.cap);
        EXPECT_LE(largest, std::size_t{1} << 20);
    }

    // Into a file: an existing one is replaced, and only what the cap allowed is written.
    test::write_file(dir / "out", "older and longer contents");
    EXPECT_FALSE(archive.extract(members[0], 10, dir / "out").over_cap);
    EXPECT_EQ(test::read_file(dir / "out"), "0123456789");
    EXPECT_TRUE(archive.extract(members[2], 1024, dir / "out").over_cap);
    EXPECT_TRUE(test::read_file(dir / "out").empty());
}

}  // namespace
}  // namespace varnel::zip
