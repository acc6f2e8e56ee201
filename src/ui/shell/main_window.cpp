#include "ui/shell/main_window.h"

#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include "app/log.h"
#include "ui/bridge/wx_dispatcher.h"
#include "ui/login/login_view.h"
#include "ui/shell/shell_window.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/theme.h"
#include "ui/update/update_card.h"

namespace varnel::ui {

namespace {

void relayout_later(wxTopLevelWindow* root) {
    wxWeakRef<wxTopLevelWindow> alive(root);
    root->CallAfter([alive] {
        if (!alive || alive->IsIconized()) return;
        alive->Layout();
        alive->Refresh();
    });
}

}  // namespace

MainWindow::MainWindow(wxTopLevelWindow* root, const std::string& version,
                       MainWindowActions actions)
    : root_(root), actions_(std::move(actions)) {
    if (!root_->GetSizer()) root_->SetSizer(new wxBoxSizer(wxVERTICAL));
    header_ = new WindowHeader(root_, version, [this] {
        if (actions_.hide) actions_.hide();
    });
    // 18 px from both sides, 10 px from the top.
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->AddSpacer(scaled(10));
    top->Add(header_, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(18));
    root_->GetSizer()->Add(top, 0, wxEXPAND);
    root_->Layout();
    // GTK lays a window out at a size of nothing while the window manager holds it minimised or
    // hidden; lay it out again once it is back.
    wxTopLevelWindow* frame = root_;
    root_->Bind(wxEVT_ICONIZE, [frame](wxIconizeEvent& event) {
        event.Skip();
        if (!event.IsIconized()) relayout_later(frame);
    });
    root_->Bind(wxEVT_SHOW, [frame](wxShowEvent& event) {
        event.Skip();
        if (event.IsShown()) relayout_later(frame);
    });
    root_->Bind(wxEVT_SIZE, [frame](wxSizeEvent& event) {
        event.Skip();
        relayout_later(frame);
    });
}

MainWindow::~MainWindow() = default;

Dispatcher& MainWindow::dispatcher() { return ui::dispatcher(); }

void MainWindow::set_account(std::optional<shell::AccountMenu> menu) {
    header_->set_account(std::move(menu));
}

selfupdate::UpdateView& MainWindow::update_card(shell::UpdateCardInput input) {
    if (!card_) {
        card_ = new UpdateCard(root_,
                               UpdateCardActions{std::move(input.retry), std::move(input.go_on)});
        root_->GetSizer()->Add(card_, 1, wxEXPAND);
        root_->Layout();
    }
    return *card_;
}

void MainWindow::show_login_view(shell::LoginViewContent content) {
    close_login_view();
    install_theme(root_);
    header_->set_account(std::nullopt);
    login_ = new LoginView(root_, std::move(content));
    root_->GetSizer()->Add(login_, 1, wxEXPAND);
    root_->Layout();
}

void MainWindow::close_login_view() {
    if (!login_) return;
    LoginView* view = login_;
    login_ = nullptr;
    root_->GetSizer()->Detach(view);
    view->Hide();
    // The view may be closed from inside one of its own handlers.
    view->CallAfter([view] { view->Destroy(); });
    root_->Layout();
}

shell::ShellBuilder& MainWindow::build_shell(shell::ShellHooks hooks) {
    discard_shell();
    shell_ = new ShellWindow(root_, *header_, dialogs_, std::move(hooks), start_position_set_);
    return *shell_;
}

void MainWindow::close_overview() {
    if (shell_) shell_->close_overview();
}

void MainWindow::discard_shell() noexcept {
    if (!shell_) return;
    ShellWindow* shell = shell_;
    shell_ = nullptr;
    try {
        wxSizer* sizer = root_->GetSizer();
        // The shell sits in its own margin sizer, the root sizer's last item.
        for (wxSizerItem* item : sizer->GetChildren()) {
            if (item->IsSizer() && item->GetSizer()->GetItem(shell)) {
                sizer->Remove(item->GetSizer());
                break;
            }
        }
        shell->Destroy();
        root_->Layout();
    } catch (const std::exception& e) {
        log::error("移除主界面时出错: {}", e.what());
    }
}

bool MainWindow::restart_app() { return actions_.restart && actions_.restart(); }

void MainWindow::quit_app() {
    if (actions_.quit) actions_.quit();
}

}  // namespace varnel::ui
