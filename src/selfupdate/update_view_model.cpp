#include "selfupdate/update_view_model.h"

#include <algorithm>

#include <fmt/format.h>

namespace varnel::selfupdate {

void ViewChanges::merge(const ViewChanges& later) {
    if (later.visible) visible = later.visible;
    if (later.status) status = later.status;
    if (later.progress) progress = later.progress;
    if (later.failed) failed = later.failed;
}

void PendingViewChanges::merge(const ViewChanges& changes) {
    std::lock_guard lock(mutex_);
    pending_.merge(changes);
}

ViewChanges PendingViewChanges::take() {
    std::lock_guard lock(mutex_);
    ViewChanges taken = std::move(pending_);
    pending_ = {};
    return taken;
}

std::string transfer_line(std::optional<double> speed_kib) {
    if (!speed_kib) return "正在下载更新文件…";
    if (*speed_kib >= 1024) return fmt::format("下载速度  {:.2f} MB/s", *speed_kib / 1024);
    return fmt::format("下载速度  {:.2f} KB/s", *speed_kib);
}

UpdateViewModel::UpdateViewModel(const std::string& current_version)
    : current_line("当前版本  v" + current_version) {}

void UpdateViewModel::apply(const ViewChanges& changes, const std::string& target_version) {
    if (changes.visible) {
        visible = *changes.visible;
        if (visible && !target_version.empty()) target_line = "新版本  v" + target_version;
    }
    if (changes.status) status = *changes.status;
    if (changes.progress) {
        int percent = std::clamp(changes.progress->percent, 0, 100);
        fraction = percent / 100.0;
        percent_text = fmt::format("{}%", percent);
        transfer = transfer_line(changes.progress->speed_kib);
    }
    if (changes.failed) {
        failed = *changes.failed;
        closing = failed ? "更新没有完成。可以重新下载，或先继续登录使用当前版本。"
                         : "下载完成后将自动安装并重新启动软件。";
        if (!failed) {
            fraction = 0.0;
            percent_text = "0%";
            transfer = "等待下载";
        }
    }
}

}  // namespace varnel::selfupdate
