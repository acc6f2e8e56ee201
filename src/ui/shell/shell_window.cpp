#include "ui/shell/shell_window.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "cloud/cloud_error.h"
#include "ui/bridge/wx_dispatcher.h"
#include "ui/overview/overview_opener.h"
#include "ui/pages/addon_page.h"
#include "ui/pages/backup_page.h"
#include "ui/pages/cloud_panel.h"
#include "ui/pages/error_panel.h"
#include "ui/pages/help_page.h"
#include "ui/pages/settings_page.h"
#include "ui/pages/sync_page.h"
#include "ui/pages/sync_strip.h"
#include "ui/pages/sync_views.h"
#include "ui/pages/version_actions.h"
#include "ui/shell/deferred_pages.h"
#include "ui/shell/footer.h"
#include "ui/shell/navigation_bar.h"
#include "ui/shell/page_host.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/chrome.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace {

constexpr int kNavWidths[] = {104, 138, 104, 72, 72};

std::vector<NavigationItem> navigation_items() {
    std::vector<NavigationItem> items;
    for (std::size_t i = 0; i < shell::kPageOrder.size(); ++i) {
        const shell::PageKey page = shell::kPageOrder[i];
        items.push_back({std::string(shell::page_key(page)), std::string(shell::nav_label(page)),
                         kNavWidths[i]});
    }
    return items;
}

std::optional<shell::PageKey> page_of(const std::string& key) {
    for (shell::PageKey page : shell::kPageOrder)
        if (shell::page_key(page) == key) return page;
    return std::nullopt;
}

// The cloud panel of a build with the cloud switched off: nothing to show.
class AbsentCloudPanel final : public cloud::CloudBackupView {
  public:
    void set_panel_visible(bool) override {}
    void set_status(std::string_view) override {}
    void set_buttons(bool, bool) override {}
};

}  // namespace

ShellWindow::ShellWindow(wxTopLevelWindow* root, WindowHeader& header, Dialogs& dialogs,
                         shell::ShellHooks hooks, bool& start_position_set)
    : wxPanel(root, wxID_ANY),
      root_(root),
      header_(header),
      dialogs_(dialogs),
      hooks_(std::move(hooks)),
      start_position_set_(start_position_set) {
    install_theme(root);
    SetBackgroundColour(colour(BG));

    navigation_ = new NavigationBar(&header_, navigation_items(), [this](const std::string& key) {
        if (auto page = page_of(key)) show_page(*page);
    });

    header_alive_ = &header_;
    navigation_alive_ = navigation_;
    pages_ = new PageHost(this);
    strip_ = new AccountStrip(this);
    footer_ = new Footer(this);
    // The footer's "角色总览": one overview window over the core's settings and pathTbl.
    if (hooks_.paths && hooks_.settings) {
        OverviewHost host;
        host.parent = root_;
        host.settings = hooks_.settings;
        host.paths = hooks_.paths;
        host.program_dir = hooks_.program_folder;
        host.show_notice = hooks_.show_overview_notice;
        host.clear_notice = hooks_.clear_overview_notice;
        overview_ = std::make_unique<OverviewOpener>(std::move(host));
        overview_button_ = new Button(footer_, u8("角色总览"), ButtonStyle{}, [this] {
            if (overview_) overview_->show();
        });
        footer_->place_overview_button(overview_button_);
    }
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(pages_, 1, wxEXPAND);
    column->Add(strip_, 0, wxEXPAND | wxTOP, scaled(8));
    column->Add(footer_, 0, wxEXPAND | wxTOP, scaled(10));
    // The program-location warning: a line in the error colour at the bottom of the shell.
    // (The colour word: windows.h, which chrome.h brings in, defines ERROR.)
    LabelStyle error;
    error.foreground = color("red");
    warning_ = new Label(this, {}, error);
    warning_->Hide();
    column->Add(warning_, 0, wxEXPAND | wxTOP, scaled(6));
    SetSizer(column);

    // Below the header: 18 px from the sides, 8 px from the header, 10 px from the bottom.
    auto* margins = new wxBoxSizer(wxVERTICAL);
    margins->AddSpacer(scaled(8));
    margins->Add(this, 1, wxEXPAND | wxLEFT | wxRIGHT, scaled(18));
    margins->AddSpacer(scaled(10));
    root_->GetSizer()->Add(margins, 1, wxEXPAND);

    timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { refresh_status(); });
    // Bound with this shell as the handler, so wx drops the binding when the shell goes (a shell
    // whose building failed is thrown away while the window lives on).
    root_->Bind(wxEVT_SHOW, &ShellWindow::on_root_shown, this);
    sync_access_state();
    show_page(shell::PageKey::addons);
    root_->Layout();
}

ShellWindow::~ShellWindow() {
    timer_.Stop();
    if (!header_alive_) return;
    header_.hide_account();
    header_.set_account_enabled(true);
    header_.set_navigation(nullptr);
    if (navigation_alive_) navigation_->Destroy();
}

shell::SettingsView& ShellWindow::build_settings(shell::SettingsPage page) {
    settings_ = std::make_unique<DeferredSettings>(std::move(page));
    return *settings_;
}

shell::HelpView& ShellWindow::build_help(shell::HelpPage page) {
    help_ = std::make_unique<DeferredHelp>(std::move(page), [this] { fit_window(); });
    return *help_;
}

SettingsPage* ShellWindow::settings_page() const { return settings_ ? settings_->page() : nullptr; }

HelpPage* ShellWindow::help_page() const { return help_ ? help_->page() : nullptr; }

AddonPage& ShellWindow::addon_page_in_frame() {
    if (!addon_page_) {
        wxPanel* frame = pages_->frame(shell::PageKey::addons);
        // The page lays its own 5 px above and below.
        addon_page_ = new AddonPage(frame);
        frame->GetSizer()->Add(addon_page_, 0, wxEXPAND);
        frame->Layout();
    }
    return *addon_page_;
}

addons::PathView& ShellWindow::build_path(shell::PathPageInput input) {
    AddonPage& page = addon_page_in_frame();
    page.set_path_input(std::move(input));
    return page;
}

addons::AddonView& ShellWindow::build_addons(shell::AddonPageInput input) {
    AddonPage& page = addon_page_in_frame();
    page.set_addon_input(std::move(input));
    return page;
}

selfupdate::VersionView& ShellWindow::build_version(shell::VersionPageInput input) {
    if (!version_) {
        VersionActionsInput actions;
        actions.check_update = std::move(input.check_update);
        actions.show_update_available = [this](bool shown) {
            footer_->show_update_available(shown);
        };
        actions.show_warning = [this](const std::string& text) { show_location_warning(text); };
        version_ = new VersionActions(footer_, std::move(actions));
        footer_->place_update_actions(version_);
        Layout();
    }
    return *version_;
}

void ShellWindow::show_location_warning(const std::string& text) {
    Options look;
    look.text = u8(text);
    warning_->configure(changed_options(*warning_, look));
    const bool shown = !text.empty();
    if (warning_->IsShown() != shown) {
        warning_->Show(shown);
        Layout();
    }
}

sync::SyncBackupView& ShellWindow::build_sync(shell::SyncPageInput input) {
    sync_input_ = std::make_unique<shell::SyncPageInput>(std::move(input));
    auto fit = [this] { fit_window(); };

    wxPanel* sync_frame = pages_->frame(shell::PageKey::sync);
    sync_page_ = new SyncPage(sync_frame, *sync_input_, fit);
    sync_frame->GetSizer()->Add(sync_page_, 1, wxEXPAND);
    sync_frame->Layout();

    wxPanel* backup_frame = pages_->frame(shell::PageKey::backups);
    backup_page_ = new BackupPage(backup_frame, *sync_input_, dialogs_, dispatcher());
    backup_frame->GetSizer()->Add(backup_page_, 1, wxEXPAND);
    backup_frame->Layout();

    // The sync strip below the add-on panel.
    wxPanel* addon_frame = pages_->frame(shell::PageKey::addons);
    SyncStripActions strip_actions;
    strip_actions.toggle = [this] {
        if (sync_input_->toggle_sync) sync_input_->toggle_sync();
        refresh_sync_indicators();
    };
    strip_actions.show_sync_page = [this] { show_page(shell::PageKey::sync); };
    sync_strip_ = new SyncStrip(addon_frame, std::move(strip_actions));
    addon_frame->GetSizer()->Add(sync_strip_, 0, wxEXPAND | wxTOP, scaled(12));
    addon_frame->Layout();

    sync_view_ = std::make_unique<SyncPagesView>(*sync_page_, *backup_page_, fit);
    add_status_refresh([this] { refresh_sync_indicators(); });
    return *sync_view_;
}

void ShellWindow::refresh_sync_indicators() {
    if (!sync_input_ || !sync_input_->indicators) return;
    const sync::SyncIndicators shown = sync_input_->indicators();
    sync_page_->show(shown);
    sync_strip_->show(shown);
    backup_page_->show(shown);
}

cloud::CloudBackupView& ShellWindow::build_cloud(shell::CloudPageInput input) {
    // With the cloud switched off the backup page has no cloud panel at all.
    if (!cloud::CLOUD_BACKUP_ENABLED) {
        absent_cloud_ = std::make_unique<AbsentCloudPanel>();
        return *absent_cloud_;
    }
    wxWindow* parent = backup_page_;
    if (!parent) parent = pages_->frame(shell::PageKey::backups);
    cloud_ = new CloudPanel(parent, std::move(input));
    if (backup_page_) {
        backup_page_->set_cloud_panel(cloud_);
    } else {
        parent->GetSizer()->Add(cloud_, 0, wxEXPAND | wxTOP, scaled(8));
        parent->Layout();
    }
    return *cloud_;
}

void ShellWindow::show_page(shell::PageKey page) {
    header_.hide_account();
    if (page == shell::PageKey::settings && settings_) settings_->build(pages_->frame(page));
    if (page == shell::PageKey::help && help_) help_->build(pages_->frame(page));
    pages_->show(page);
    navigation_->select(std::string(shell::page_key(page)));
    if (page == shell::PageKey::sync && sync_page_) sync_page_->refresh_accounts();
    if (page == shell::PageKey::backups && backup_page_) backup_page_->refresh(false);
    if (hooks_.page_shown) hooks_.page_shown(page);
    fit_window();
}

shell::StatusLineView& ShellWindow::status_line() { return footer_->status_line(); }

void ShellWindow::show_account_strip(std::string_view text) { strip_->show(text); }

void ShellWindow::show_error_panel(shell::ErrorPanel panel) {
    if (error_) return;
    header_.hide_account();
    // Nothing under the panel may be reached: the pages, the navigation and the account
    // button are switched off; the window's own buttons (minimise, hide) stay.
    navigation_->Disable();
    header_.set_account_enabled(false);
    error_ = new ErrorPanel(this, std::move(panel));
}

void ShellWindow::finish() {
    sync_access_state();
    if (sync_page_) sync_page_->refresh_accounts();
    fit_window();
    root_->Layout();
    if (!start_position_set_) {
        header_.chrome().center();
        start_position_set_ = true;
    }
    timer_.Stop();
    finished_ = true;
    CallAfter([this] {
        // The first refresh 200 ms after finish, then every 250 ms while the window is shown.
        if (root_->IsShown()) timer_.StartOnce(FIRST_REFRESH_MS);
    });
}

void ShellWindow::fit_window() {
    const wxSize fixed(WINDOW_WIDTH, WINDOW_HEIGHT);
    if (root_->GetSize() == fixed && root_->GetMinSize() == fixed && root_->GetMaxSize() == fixed)
        return;
    root_->SetMinSize(fixed);
    root_->SetMaxSize(fixed);
    root_->SetSize(fixed);
}

void ShellWindow::close_overview() {
    if (overview_) overview_->close();
}

void ShellWindow::sync_access_state() {
    if (!header_.has_navigation()) header_.set_navigation(navigation_);
}

void ShellWindow::on_root_shown(wxShowEvent& event) {
    event.Skip();
    // The status line serves only a window on screen: hidden in the tray nothing refreshes, and
    // the moment the window comes back it is brought up to date.
    if (event.GetEventObject() != root_ || !finished_) return;
    if (event.IsShown()) {
        refresh_status();
    } else {
        timer_.Stop();
    }
}

void ShellWindow::add_status_refresh(std::function<void()> refresh) {
    refreshers_.push_back(std::move(refresh));
}

void ShellWindow::refresh_status() {
    ++refreshes_;
    sync_access_state();
    for (auto& refresh : refreshers_) refresh();
    if (root_->IsShown()) {
        timer_.StartOnce(STATUS_REFRESH_MS);
    } else {
        timer_.Stop();
    }
}

}  // namespace varnel::ui
