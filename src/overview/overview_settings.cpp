#include "overview/overview_settings.h"

#include "app/log.h"

namespace varnel::overview {

StoredOverview read_overview_settings(const settings::SettingsStore& store) {
    return store.read([](const settings::Record& record) {
        StoredOverview out;
        if (auto it = record.find("overview_game_version"); it != record.end() && it->is_string())
            out.flavour = it->get<std::string>();
        if (auto it = record.find("overview_columns"); it != record.end() && it->is_object())
            out.columns = *it;
        if (auto it = record.find("overview_filters"); it != record.end() && it->is_object())
            out.filters = *it;
        return out;
    });
}

OverviewSettings::OverviewSettings(settings::SettingsStore& store, Dispatcher& dispatcher,
                                   std::chrono::milliseconds column_delay)
    : store_(store), dispatcher_(dispatcher), delay_(column_delay) {}

OverviewSettings::~OverviewSettings() {
    timer_.cancel();
    flush();
}

void OverviewSettings::save(const char* what,
                            const std::function<void(settings::Record&)>& change) {
    try {
        store_.update(change);
        ++saves_;
    } catch (const std::exception& e) {
        // The choice stays in memory and goes out with the next save.
        log::setup_logging().exception(fmt::format("保存角色总览设置失败: {}", what), e);
    }
}

void OverviewSettings::flavour_changed(const std::string& key) {
    const bool same = store_.read([&](const settings::Record& record) {
        auto it = record.find("overview_game_version");
        return it != record.end() && *it == key;
    });
    if (same) return;
    save("overview_game_version",
         [&](settings::Record& record) { record["overview_game_version"] = key; });
}

void OverviewSettings::columns_changed(Json columns) {
    pending_columns_ = std::move(columns);
    timer_.cancel();
    try {
        timer_ = UiTimer::arm(dispatcher_, delay_, life_.bind([this] { flush(); }));
    } catch (const std::exception&) {
        flush();  // no loop to wait on: write now
    }
}

void OverviewSettings::filters_changed(Json filters) {
    save("overview_filters",
         [&](settings::Record& record) { record["overview_filters"] = settings::Record(filters); });
}

void OverviewSettings::flush() {
    timer_.cancel();
    if (!pending_columns_) return;
    Json columns = std::move(*pending_columns_);
    pending_columns_.reset();
    save("overview_columns",
         [&](settings::Record& record) { record["overview_columns"] = settings::Record(columns); });
}

}  // namespace varnel::overview
