#pragma once
// The overview window's settings in config.json: the flavour shown at opening
// (`overview_game_version`), the hidden columns (`overview_columns`) and the filters
// (`overview_filters`) per flavour. Column changes come in bursts (a player ticking boxes), so
// they are written once the burst has settled, and at the latest when the window closes.
// Interface thread only; the delayed write runs there through the dispatcher.

#include <chrono>
#include <optional>
#include <string>

#include "app/dispatcher.h"
#include "app/life_token.h"
#include "app/settings.h"
#include "app/timers.h"
#include "overview/overview_model.h"

namespace varnel::overview {

inline constexpr std::chrono::milliseconds COLUMN_SAVE_DELAY{400};

struct StoredOverview {
    std::string flavour;  // empty when none is stored
    Json columns = Json::object();
    Json filters = Json::object();
};
StoredOverview read_overview_settings(const settings::SettingsStore& store);

class OverviewSettings {
  public:
    OverviewSettings(settings::SettingsStore& store, Dispatcher& dispatcher,
                     std::chrono::milliseconds column_delay = COLUMN_SAVE_DELAY);
    ~OverviewSettings();  // writes a pending column change
    OverviewSettings(const OverviewSettings&) = delete;
    OverviewSettings& operator=(const OverviewSettings&) = delete;

    // Written (and the file saved) only when it differs from the stored key.
    void flavour_changed(const std::string& key);
    // The whole per-flavour map; written after `column_delay` without further changes.
    void columns_changed(Json columns);
    // The whole per-flavour map; written at once.
    void filters_changed(Json filters);
    // Writes a pending column change now.
    void flush();

    bool column_write_pending() const { return pending_columns_.has_value(); }
    int saves() const { return saves_; }

  private:
    void save(const char* what, const std::function<void(settings::Record&)>& change);

    settings::SettingsStore& store_;
    Dispatcher& dispatcher_;
    std::chrono::milliseconds delay_;
    std::optional<Json> pending_columns_;
    UiTimer timer_;
    int saves_ = 0;
    LifeToken life_;
};

}  // namespace varnel::overview
