// The footer's status line: the cut by characters, the notice times, the base text.

#include "shell/status_line.h"

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "support/virtual_loop.h"

namespace varnel::shell {
namespace {

using namespace std::chrono_literals;

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string repeat(std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(StatusLineText, CutsByCharactersAndCollapsesWhiteSpace) {
    struct Case {
        std::string text;
        Tone tone;
        std::string line;
    };
    const Case cases[] = {
        // 60 Chinese characters (three bytes each): 48 of them and "…", never a cut byte.
        {repeat("插", 60), Tone::error, repeat("插", 48) + "…"},
        {repeat("a", 60), Tone::error, repeat("a", 48) + "…"},
        // Exactly 48 characters stay whole.
        {repeat("件", 48), Tone::warning, repeat("件", 48)},
        {repeat("件", 49), Tone::warning, repeat("件", 48) + "…"},
        // Mixed widths: 47 ASCII and then a four-byte character and more.
        {repeat("x", 47) + "😀😀", Tone::fg, repeat("x", 47) + "😀…"},
        // Line breaks and runs of spaces become one space; the ends are trimmed.
        {"  下载失败：\n\t连接 超时  \r\n", Tone::error, "下载失败： 连接 超时"},
        {"全角\u3000空格", Tone::fg, "全角 空格"},
        {"安装完成", Tone::success, "✓ 安装完成"},
        {"", Tone::success, "✓ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto line = StatusLine::notice_line(c.text, c.tone);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(code_points(line), kNoticeChars + 3);
    }
}

struct StatusLineTest : ::testing::Test {
    test::VirtualLoop loop;
    test::RecordingStatusLine view;
    StatusLine line{loop, view};
};

TEST_F(StatusLineTest, GreenNoticeVanishesAfterFourSecondsAndTheBaseTextReturns) {
    line.set_base_status("正在检查插件更新");
    line.show_notice("插件更新完成");
    EXPECT_EQ(view.text(), "✓ 插件更新完成");
    EXPECT_EQ(view.tone(), Tone::success);
    loop.advance(3999ms);
    EXPECT_EQ(view.text(), "✓ 插件更新完成");
    loop.advance(1ms);
    EXPECT_EQ(view.text(), "正在检查插件更新");
    EXPECT_EQ(view.tone(), Tone::muted);
    EXPECT_FALSE(line.notice_showing());
}

TEST_F(StatusLineTest, RedNoticeStaysUntilReplacedOrCleared) {
    line.show_notice("下载失败", Tone::error);
    loop.advance(10s);
    EXPECT_EQ(view.text(), "下载失败");
    EXPECT_EQ(view.tone(), Tone::error);
    line.clear_notice();
    EXPECT_EQ(view.text(), "");
    EXPECT_EQ(view.tone(), Tone::muted);
}

TEST_F(StatusLineTest, AReplacedNoticeKeepsItsOwnTime) {
    line.show_notice("第一条");
    loop.advance(3s);
    line.show_notice("第二条", Tone::error);
    loop.advance(5s);  // the first notice's clearing would have fired at 4 s
    EXPECT_EQ(view.text(), "第二条");
    line.show_notice("第三条", Tone::warning, 1500ms);
    loop.advance(1499ms);
    EXPECT_EQ(view.text(), "第三条");
    loop.advance(1ms);
    EXPECT_EQ(view.text(), "");
    line.show_notice("第四条", Tone::success, 0ms);  // 0 keeps it
    loop.advance(1h);
    EXPECT_EQ(view.text(), "✓ 第四条");
}

TEST_F(StatusLineTest, BaseTextReadyMeansEmptyAndWaitsBehindANotice) {
    line.set_base_status("正在同步");
    EXPECT_EQ(view.text(), "正在同步");
    line.set_base_status("准备就绪");
    EXPECT_EQ(view.text(), "");
    line.show_notice("完成");
    line.set_base_status("正在备份");
    EXPECT_EQ(view.text(), "✓ 完成");
    loop.advance(kNoticeDuration);
    EXPECT_EQ(view.text(), "正在备份");
    // Unchanged values are not drawn again.
    auto draws = view.shown.size();
    line.set_base_status("正在备份");
    EXPECT_EQ(view.shown.size(), draws);
}

TEST_F(StatusLineTest, ADestroyedLineLeavesNoClearingBehind) {
    {
        StatusLine short_lived(loop, view);
        short_lived.show_notice("稍后清除");
    }
    auto draws = view.shown.size();
    loop.advance(kNoticeDuration);
    EXPECT_EQ(view.shown.size(), draws);
}

}  // namespace
}  // namespace varnel::shell
