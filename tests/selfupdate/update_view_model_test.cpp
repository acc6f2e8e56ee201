#include "selfupdate/update_view_model.h"

#include <gtest/gtest.h>

using varnel::selfupdate::PendingViewChanges;
using varnel::selfupdate::UpdateViewModel;
using varnel::selfupdate::ViewChanges;

TEST(UpdateViewModel, StartsWithItsInitialTexts) {
    UpdateViewModel view("2.7.0");
    EXPECT_FALSE(view.visible);
    EXPECT_EQ(view.current_line, "当前版本  v2.7.0");
    EXPECT_EQ(view.target_line, "正在获取新版本…");
    EXPECT_EQ(view.status, "正在检查更新…");
    EXPECT_EQ(view.percent_text, "0%");
    EXPECT_EQ(view.transfer, "等待下载");
}

TEST(UpdateViewModel, RendersVisibilityStatusAndProgress) {
    UpdateViewModel view("2.7.0");
    view.apply(ViewChanges::shown(true), "");
    EXPECT_TRUE(view.visible);
    EXPECT_EQ(view.target_line, "正在获取新版本…");  // no version known yet
    view.apply(ViewChanges::shown(true), "2.8.0");
    EXPECT_EQ(view.target_line, "新版本  v2.8.0");

    struct Case {
        int percent;
        std::optional<double> speed;
        const char* percent_text;
        double fraction;
        const char* transfer;
    } cases[] = {
        {42, 512.0, "42%", 0.42, "下载速度  512.00 KB/s"},
        {50, 1023.994, "50%", 0.5, "下载速度  1023.99 KB/s"},
        {60, 1024.0, "60%", 0.6, "下载速度  1.00 MB/s"},
        {70, 3584.0, "70%", 0.7, "下载速度  3.50 MB/s"},
        {130, 0.0, "100%", 1.0, "下载速度  0.00 KB/s"},
        {-5, std::nullopt, "0%", 0.0, "正在下载更新文件…"},
    };
    for (const auto& c : cases) {
        view.apply(ViewChanges::with_progress(c.percent, c.speed), "2.8.0");
        EXPECT_EQ(view.percent_text, c.percent_text) << c.percent;
        EXPECT_DOUBLE_EQ(view.fraction, c.fraction) << c.percent;
        EXPECT_EQ(view.transfer, c.transfer) << c.percent;
    }
    view.apply(ViewChanges::with_status("正在解压更新文件..."), "2.8.0");
    EXPECT_EQ(view.status, "正在解压更新文件...");
    view.apply(ViewChanges::shown(false), "2.8.0");
    EXPECT_FALSE(view.visible);
}

TEST(PendingViewChanges, LaterValuesReplaceEarlierOnesAndTakeEmptiesTheMap) {
    PendingViewChanges pending;
    pending.merge(ViewChanges::with_status("a"));
    pending.merge(ViewChanges::shown(true));
    pending.merge(ViewChanges::with_status("b"));
    pending.merge(ViewChanges::with_progress(10, 1.0));
    pending.merge(ViewChanges::with_progress(20, 2.0));
    ViewChanges taken = pending.take();
    EXPECT_EQ(taken.status, "b");
    EXPECT_EQ(taken.visible, true);
    EXPECT_EQ(taken.progress->percent, 20);
    EXPECT_TRUE(pending.take().empty());
}
