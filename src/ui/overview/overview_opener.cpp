#include "ui/overview/overview_opener.h"

#include "app/log.h"
#include "ui/bridge/wx_dispatcher.h"

namespace varnel::ui {

OverviewOpener::OverviewOpener(OverviewHost host) : host_(std::move(host)) {}

OverviewOpener::~OverviewOpener() { close(); }

void OverviewOpener::show() {
    if (CharacterOverview* open = window_.get(); open && !open->closed()) {
        if (!open->shown_once()) return;  // still being built
        if (open->IsIconized()) open->Iconize(false);
        open->Show();
        open->Raise();
        open->SetFocus();
        return;
    }
    const std::string notice(OVERVIEW_OPENING_NOTICE);
    if (host_.show_notice) host_.show_notice(notice);
    if (host_.parent) host_.parent->Update();

    OverviewOptions options;
    options.paths = host_.paths;
    options.icon_cache = host_.program_dir / "cache" / "character_icons";
    options.icon_dir = host_.program_dir / "_internal" / "overview_icons";
    if (host_.settings) {
        const overview::StoredOverview stored = overview::read_overview_settings(*host_.settings);
        options.flavour = stored.flavour;
        options.columns = stored.columns;
        options.filters = stored.filters;
        settings_ = std::make_unique<overview::OverviewSettings>(*host_.settings, dispatcher());
        options.flavour_changed = [this](const std::string& key) {
            if (settings_) settings_->flavour_changed(key);
        };
        options.columns_changed = [this](const overview::Json& map) {
            if (settings_) settings_->columns_changed(map);
        };
        options.filters_changed = [this](const overview::Json& map) {
            if (settings_) settings_->filters_changed(map);
        };
    }
    auto clear = [this, notice] {
        if (host_.clear_notice) host_.clear_notice(notice);
    };
    options.opened = clear;
    options.closed = [this, clear] {
        settings_.reset();  // writes a pending column change
        clear();
    };
    // Thrown out of the button's handler, a failure would end the program: it stays here.
    try {
        window_ = host_.make_window ? host_.make_window(host_.parent, std::move(options))
                                    : new CharacterOverview(host_.parent, std::move(options));
        return;
    } catch (const std::exception& e) {
        log::setup_logging().exception("打开角色总览失败", e);
    } catch (...) {
        log::error("打开角色总览失败");
    }
    window_ = nullptr;
    clear();
    settings_.reset();
}

void OverviewOpener::close() {
    if (CharacterOverview* open = window_.get()) open->close();
    window_ = nullptr;
}

}  // namespace varnel::ui
