#pragma once
// `CharacterOverview`: the borderless "角色总览" window. It shows the characters of one flavour
// in the raid table and the currency table, with the flavour, account, realm and name filters,
// the column chooser and the problem list. `overview::OverviewModel` decides what is shown; the
// window rescans the saved-variables files every 5 s on the "OverviewSnapshots" worker (whose
// result comes back through a window-bound post, dropped once the window is gone), polls the
// icon service every 100 ms, and grows to fit its tables up to the monitor's work area, past
// which the tables scroll. Interface thread only.

#include <wx/bitmap.h>
#include <wx/eventfilter.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "addons/flavours.h"
#include "overview/icon_service.h"
#include "overview/overview_model.h"
#include "overview/snapshots.h"
#include "ui/bridge/window_post.h"
#include "ui/toolkit/chrome.h"

namespace varnel::ui {

class BorderedComboBox;
class Button;
class ColumnPanel;
class Entry;
class Label;
class OverviewTable;

inline constexpr std::string_view OVERVIEW_HEADER = "#253b49";
inline constexpr std::string_view OVERVIEW_BORDER_ACTIVE = "#65869b";
inline constexpr std::string_view OVERVIEW_BORDER_INACTIVE = "#344f60";

struct OverviewOptions {
    // The current paths table; may throw (the window then shows the failure and closes).
    std::function<addons::PathRows()> paths;
    std::filesystem::path icon_cache;               // cache/character_icons
    std::optional<std::filesystem::path> icon_dir;  // resources' overview_icons
    std::string flavour;                            // overview_game_version
    overview::Json columns = overview::Json::object();
    overview::Json filters = overview::Json::object();
    std::function<void(const std::string&)> flavour_changed;
    std::function<void(const overview::Json&)> columns_changed;
    std::function<void(const overview::Json&)> filters_changed;
    std::function<void()> opened;  // after the first showing
    std::function<void()> closed;
    std::chrono::milliseconds refresh_interval{5000};
    std::chrono::milliseconds poll_interval{100};
};

class CharacterOverview : public ManagedToplevel, private wxEventFilter {
  public:
    CharacterOverview(wxWindow* parent, OverviewOptions options);
    ~CharacterOverview() override;

    // Idempotent: stops the timers, the icon service and the chooser, destroys the window and
    // reports it closed. A scan still running finishes unread.
    void close();
    bool closed() const { return closed_; }
    bool shown_once() const { return shown_once_; }

    // Starts a scan unless one is running.
    void refresh();
    void render();
    void toggle_column_panel();
    void close_column_panel();
    void show_errors();
    // Ends the search: the search field gives up the focus.
    void end_search();

    overview::OverviewModel& model() { return model_; }
    OverviewTable* raid_table() const { return raids_; }
    OverviewTable* currency_table() const { return currencies_; }
    ColumnPanel* column_panel() const { return panel_; }
    Button* column_button() const { return column_button_; }
    Button* refresh_button() const { return refresh_button_; }
    Button* problems_button() const { return problems_button_; }
    Button* close_button() const { return close_button_; }
    BorderedComboBox* box(overview::FilterBox which) const;
    Entry* search() const { return search_; }
    Label* status() const { return status_; }
    wxWindow* frame() const { return frame_; }
    bool loading() const { return loading_; }
    int scans_finished() const { return scans_; }

  private:
    int FilterEvent(wxEvent& event) override;
    void build_header(wxWindow* top);
    void build_filters(wxWindow* top);
    void poll();
    void auto_refresh();
    void take_scan(overview::ScanResult result, bool failed);
    void filter_changed(overview::FilterBox which, const wxString& value);
    void show_filters();
    void fit_content();
    void position_column_panel(bool fit);
    void columns_changed();
    void update_border();
    const wxBitmap* icon(const overview::IconKey& key);

    OverviewOptions options_;
    overview::OverviewModel model_;
    std::shared_ptr<overview::SnapshotStore> store_ = std::make_shared<overview::SnapshotStore>();
    std::unique_ptr<overview::IconService> icons_;
    std::map<overview::IconKey, wxBitmap> bitmaps_;
    std::unique_ptr<FramelessChrome> chrome_;

    wxWindow* frame_ = nullptr;  // the content, 1 pixel inside the border
    wxWindow* top_ = nullptr;
    wxWindow* header_line_ = nullptr;
    wxWindow* filter_line_ = nullptr;
    wxWindow* tables_ = nullptr;
    wxWindow* footer_ = nullptr;
    Label* title_ = nullptr;
    Label* subtitle_ = nullptr;
    Button* column_button_ = nullptr;
    Button* refresh_button_ = nullptr;
    Button* minimise_button_ = nullptr;
    Button* close_button_ = nullptr;
    BorderedComboBox* flavour_box_ = nullptr;
    BorderedComboBox* account_box_ = nullptr;
    BorderedComboBox* realm_box_ = nullptr;
    Entry* search_ = nullptr;
    OverviewTable* raids_ = nullptr;
    OverviewTable* currencies_ = nullptr;
    Label* status_ = nullptr;
    Button* problems_button_ = nullptr;
    ColumnPanel* panel_ = nullptr;

    bool closed_ = false;
    bool loading_ = false;
    bool shown_once_ = false;
    bool fitting_ = false;
    bool filtering_ = false;
    int scans_ = 0;
    wxSize last_size_;
    int poll_timer_ = 0, refresh_timer_ = 0;
    IdleCall border_update_;
    WindowPost post_;
};

}  // namespace varnel::ui
