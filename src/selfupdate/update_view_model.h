#pragma once
// The update progress view as data: the texts and the bar the card shows, and the pending map
// through which workers hand changes to the interface thread. The card (src/ui) draws the
// model; it never decides a text. PendingViewChanges: any thread. UpdateViewModel: the
// interface thread only.

#include <mutex>
#include <optional>
#include <string>

namespace varnel::selfupdate {

struct ProgressValue {
    int percent = 0;
    std::optional<double> speed_kib;  // kilobytes per second; nothing: not known
};

// One set of named changes; a later value of the same name replaces an earlier one.
struct ViewChanges {
    std::optional<bool> visible;
    std::optional<std::string> status;
    std::optional<ProgressValue> progress;
    // The update stopped with an error (the card offers to retry or to go on), or runs again.
    std::optional<bool> failed;

    static ViewChanges shown(bool visible) {
        ViewChanges c;
        c.visible = visible;
        return c;
    }
    static ViewChanges with_status(std::string text) {
        ViewChanges c;
        c.status = std::move(text);
        return c;
    }
    static ViewChanges with_progress(int percent, std::optional<double> speed_kib) {
        ViewChanges c;
        c.progress = ProgressValue{percent, speed_kib};
        return c;
    }

    static ViewChanges with_failure(bool failed) {
        ViewChanges c;
        c.failed = failed;
        return c;
    }

    bool empty() const { return !visible && !status && !progress && !failed; }
    void merge(const ViewChanges& later);
};

class PendingViewChanges {
  public:
    void merge(const ViewChanges& changes);
    // Takes what is pending and leaves nothing.
    ViewChanges take();

  private:
    std::mutex mutex_;
    ViewChanges pending_;
};

// "下载速度  1.50 MB/s", "下载速度  512.00 KB/s", or "正在下载更新文件…" without a speed.
std::string transfer_line(std::optional<double> speed_kib);

struct UpdateViewModel {
    explicit UpdateViewModel(const std::string& current_version);

    bool visible = false;
    std::string title = "软件更新";
    std::string subtitle = "正在为你更新 VarnelUpdater";
    std::string current_line;                     // "当前版本  v2.7.0"
    std::string target_line = "正在获取新版本…";  // "新版本  v2.8.0" once shown with a version
    std::string status = "正在检查更新…";
    std::string percent_text = "0%";
    double fraction = 0.0;  // of the bar, 0..1
    std::string transfer = "等待下载";
    std::string closing = "下载完成后将自动安装并重新启动软件。";
    // After a failure: the card's two ways on instead of a dead end.
    bool failed = false;
    std::string retry_button = "重新下载";
    std::string go_on_button = "继续登录";

    // Renders changes; `target_version` is the found version, empty when none is known.
    void apply(const ViewChanges& changes, const std::string& target_version);
};

}  // namespace varnel::selfupdate
