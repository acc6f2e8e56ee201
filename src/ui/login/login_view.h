#pragma once
// The sign-in view inside the main window: the title, the hint, the login page in a web view
// of 360 by 420 pixels, and the button that opens the page in the browser. Interface thread.

#include <functional>
#include <string>

#include <wx/panel.h>

namespace varnel::ui {

class LoginView final : public wxPanel {
  public:
    static constexpr int LOGIN_WEB_WIDTH = 360;
    static constexpr int LOGIN_WEB_HEIGHT = 420;

    // `url` is the login page; it is shown, never logged.
    LoginView(wxWindow* parent, const std::string& url);

    // Opens the login page in the default browser, or tells why it could not.
    void open_in_browser();
    bool has_web_view() const { return web_view_ != nullptr; }

  private:
    std::string url_;
    wxWindow* web_view_ = nullptr;
};

}  // namespace varnel::ui
