// The reference of the start and idle benchmarks: the least a wxWidgets tray program does, a
// tray icon and one window (hidden with --minimized), with the same toolkit libraries the
// program uses and nothing else. With --cjk-label the window also shows one line of Chinese
// text in the font the program sets its texts in (the second reference of the start
// benchmark: what opening one CJK face costs a program whose every label is Chinese).
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/dcmemory.h>
#include <wx/font.h>
#include <wx/frame.h>
#include <wx/icon.h>
#include <wx/stattext.h>
#include <wx/taskbar.h>

namespace {

class MinimalTray final : public wxApp {
  public:
    bool OnInit() override {
        bool minimized = false, cjk_label = false;
        for (int i = 1; i < argc; ++i) {
            if (argv[i] == "--minimized") minimized = true;
            if (argv[i] == "--cjk-label") cjk_label = true;
        }
        wxBitmap image(32, 32);
        {
            wxMemoryDC dc(image);
            dc.SetBackground(*wxBLUE_BRUSH);
            dc.Clear();
        }
        wxIcon icon;
        icon.CopyFromBitmap(image);
        frame_ =
            new wxFrame(nullptr, wxID_ANY, "minimal tray", wxDefaultPosition, wxSize(960, 640));
        frame_->SetIcon(icon);
        if (cjk_label) {
            auto* label = new wxStaticText(
                frame_, wxID_ANY, wxString::FromUTF8("角色总览同步已开启"), wxPoint(20, 20));
            label->SetFont(wxFont(wxFontInfo(10).FaceName("Noto Sans CJK SC")));
        }
        tray_ = new wxTaskBarIcon();
        tray_->SetIcon(wxBitmapBundle(image), "minimal tray");
        frame_->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
            tray_->RemoveIcon();
            delete tray_;
            frame_->Destroy();
        });
        if (!minimized) frame_->Show();
        return true;
    }

  private:
    wxFrame* frame_ = nullptr;
    wxTaskBarIcon* tray_ = nullptr;
};

}  // namespace

wxIMPLEMENT_APP(MinimalTray);
