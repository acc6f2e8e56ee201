#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "varnel/version.h"

TEST(Build, VersionIsDottedNumbers) {
    std::string v = varnel::kVersion;
    ASSERT_FALSE(v.empty());
    for (char c : v) EXPECT_TRUE(c == '.' || (c >= '0' && c <= '9')) << v;
}

TEST(TestSupport, TempDirIsRemovedWithItsContent) {
    std::filesystem::path kept;
    {
        varnel::test::TempDir dir;
        kept = dir.path();
        varnel::test::write_file(dir / "a/b.txt", "x\n");
        EXPECT_EQ(varnel::test::read_file(dir / "a/b.txt"), "x\n");
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
}
