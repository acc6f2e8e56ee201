#pragma once
// The sync summary strip of the add-on page: the sync state at the left, the toggle button
// ("开启同步" / "停止同步") and "同步账号设置" at the right. Texts and colours come from the sync
// controller's indicators through show(). Interface thread only.

#include <functional>

#include "sync/sync_indicators.h"
#include "ui/toolkit/panels.h"

namespace varnel::ui {

class Button;
class Label;

struct SyncStripActions {
    std::function<void()> toggle;          // the toggle button
    std::function<void()> show_sync_page;  // "同步账号设置"
};

class SyncStrip final : public Card {
  public:
    SyncStrip(wxWindow* parent, SyncStripActions actions);

    // Applies the refresh's texts; unchanged values cost nothing.
    void show(const sync::SyncIndicators& shown);

    Label* status() const { return status_; }
    Button* toggle_button() const { return toggle_; }
    Button* settings_button() const { return settings_; }

  private:
    SyncStripActions actions_;
    Label* status_ = nullptr;
    Button* toggle_ = nullptr;
    Button* settings_ = nullptr;
};

}  // namespace varnel::ui
