#include "ui/app/tray_icon.h"

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>

#include "app/lifecycle.h"
#include "ui/toolkit/text.h"

namespace varnel::ui {

namespace {

enum MenuId { kToggle = wxID_HIGHEST + 1, kRestart, kQuit };

wxIcon tray_image(const std::filesystem::path& icon_file) {
    wxIcon icon;
    wxImage image;
    wxLogNull quiet;  // a missing file is handled below, not reported by the toolkit
    if (image.LoadFile(wx_path(icon_file), wxBITMAP_TYPE_ICO) && image.IsOk()) {
        icon.CopyFromBitmap(wxBitmap(image));
        if (icon.IsOk()) return icon;
    }
    const auto* rgb = lifecycle::kFallbackIconRgb;
    wxImage plain(32, 32);
    plain.SetRGB(wxRect(0, 0, 32, 32), rgb[0], rgb[1], rgb[2]);
    icon.CopyFromBitmap(wxBitmap(plain));
    return icon;
}

}  // namespace

TrayIcon::TrayIcon(const std::filesystem::path& icon_file, TrayActions actions)
    : actions_(std::move(actions)) {
    if (wxTaskBarIcon::IsAvailable()) {
        shown_ = SetIcon(tray_image(icon_file), u8(lifecycle::kTrayName));
    }
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) { actions_.toggle(); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { actions_.toggle(); }, kToggle);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { actions_.restart(); }, kRestart);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { actions_.quit(); }, kQuit);
}

wxMenu* TrayIcon::CreatePopupMenu() {
    auto* menu = new wxMenu();
    menu->Append(kToggle, u8(lifecycle::kMenuToggle));
    menu->Append(kRestart, u8(lifecycle::kMenuRestart));
    menu->Append(kQuit, u8(lifecycle::kMenuQuit));
    return menu;
}

}  // namespace varnel::ui
