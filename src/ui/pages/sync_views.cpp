#include "ui/pages/sync_views.h"

#include "ui/pages/backup_page.h"
#include "ui/pages/sync_page.h"

namespace varnel::ui {

SyncPagesView::SyncPagesView(SyncPage& sync, BackupPage& backups, std::function<void()> fit)
    : sync_(sync), backups_(backups), fit_(std::move(fit)) {}

void SyncPagesView::set_start_button(std::string_view text, bool enabled) {
    sync_.set_start_button(text, enabled);
}

void SyncPagesView::set_stop_button_enabled(bool enabled) {
    sync_.set_stop_button_enabled(enabled);
}

void SyncPagesView::refresh_backups() {
    backups_.refresh(true);
    if (fit_) fit_();
}

}  // namespace varnel::ui
