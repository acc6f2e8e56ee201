#include "ui/bridge/wx_dispatcher.h"

#include <wx/app.h>
#include <wx/timer.h>

#include "app/log.h"

namespace varnel::ui {

namespace {

// Deletes itself after firing once.
class OneShot final : public wxTimer {
  public:
    explicit OneShot(std::function<void()> call) : call_(std::move(call)) {}
    void Notify() override {
        auto call = std::move(call_);
        delete this;
        run(call);
    }
    static void run(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& e) {
            log::setup_logging().exception("界面线程任务失败", e);
        }
    }

  private:
    std::function<void()> call_;
};

}  // namespace

void WxDispatcher::post(std::function<void()> call) {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([call = std::move(call)] { OneShot::run(call); });
}

void WxDispatcher::post_after(std::chrono::milliseconds delay, std::function<void()> call) {
    if (!wxTheApp) return;
    int ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(1, delay.count()));
    wxTheApp->CallAfter(
        [ms, call = std::move(call)]() mutable { (new OneShot(std::move(call)))->StartOnce(ms); });
}

WxDispatcher& dispatcher() {
    static WxDispatcher instance;
    return instance;
}

}  // namespace varnel::ui
