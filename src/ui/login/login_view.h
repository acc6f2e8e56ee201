#pragma once
// The sign-in view inside the main window: the title, the hint, the login page in a web view
// of 360 by 420 pixels, and the button that opens the page in the browser. Interface thread.

#include <functional>
#include <string>

#include <wx/panel.h>

#include "shell/window_host.h"

namespace varnel::ui {

class LoginView final : public wxPanel {
  public:
    static constexpr int LOGIN_WEB_WIDTH = 360;
    static constexpr int LOGIN_WEB_HEIGHT = 420;

    // The login page (content.url) is shown, never logged; the browser button calls
    // content.open_in_browser.
    LoginView(wxWindow* parent, shell::LoginViewContent content);

    bool has_web_view() const { return web_view_ != nullptr; }
    // The white area of exactly LOGIN_WEB_WIDTH x LOGIN_WEB_HEIGHT that holds the web view.
    wxWindow* web_area() const { return area_; }
    wxWindow* browser_button() const { return browser_; }

  private:
    shell::LoginViewContent content_;
    wxWindow* area_ = nullptr;
    wxWindow* web_view_ = nullptr;
    wxWindow* browser_ = nullptr;
};

}  // namespace varnel::ui
