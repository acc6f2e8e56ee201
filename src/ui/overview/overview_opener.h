#pragma once
// Opens the character overview from the main window: one window however often it is asked.
// A second request while the window is being built does nothing; an open window is restored,
// raised and given the focus. The flavour, the columns and the filters go to the settings file
// (column bursts coalesced). A window that cannot be built clears the opening notice and is
// logged; the program goes on. Interface thread only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "addons/flavours.h"
#include "app/settings.h"
#include "overview/overview_settings.h"
#include "ui/overview/character_overview.h"
// wx/weakref.h needs the window's declaration and <type_traits> before it.
#include <wx/weakref.h>
#include <type_traits>

namespace varnel::ui {

inline constexpr std::string_view OVERVIEW_OPENING_NOTICE = "正在打开角色总览…";

struct OverviewHost {
    wxWindow* parent = nullptr;  // the main window
    settings::SettingsStore* settings = nullptr;
    std::function<addons::PathRows()> paths;  // the live pathTbl
    std::filesystem::path program_dir;        // cache/ and _internal/ lie in it
    // The status line: show a muted notice without time-out, and clear it only while it still
    // shows this text. Either may be empty.
    std::function<void(const std::string&)> show_notice;
    std::function<void(const std::string&)> clear_notice;
    // Builds the window; empty: a CharacterOverview. A window that cannot be built is logged
    // and leaves nothing open (tests put a failing builder here).
    std::function<CharacterOverview*(wxWindow* parent, OverviewOptions options)> make_window;
};

class OverviewOpener {
  public:
    explicit OverviewOpener(OverviewHost host);
    ~OverviewOpener();  // closes an open window
    OverviewOpener(const OverviewOpener&) = delete;
    OverviewOpener& operator=(const OverviewOpener&) = delete;

    void show();
    void close();
    // The open window, or null.
    CharacterOverview* window() const { return window_.get(); }

  private:
    OverviewHost host_;
    wxWeakRef<CharacterOverview> window_;
    std::unique_ptr<overview::OverviewSettings> settings_;
};

}  // namespace varnel::ui
