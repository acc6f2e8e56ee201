#pragma once
// The login page's web view. The web engine is large (on Linux some ninety libraries and tens
// of megabytes resident) and only the login view needs it, so on Linux it lives in a module
// that is loaded the first time a login view is built; on Windows it is linked in. Interface
// thread.

#include <filesystem>
#include <functional>
#include <string>

#include <wx/gdicmn.h>

class wxWindow;
class wxWebView;

namespace varnel::ui {

struct LoginWebSetup {
    wxSize size;
    std::filesystem::path ca_file;  // an authority to trust besides the system's; empty: none
    std::function<void(const std::string&)> on_error;  // a page that failed to load, and why
};

// A web view on `parent` that has loaded nothing yet; null when there is no web engine, with
// the reason in `why`.
wxWebView* open_login_web(wxWindow* parent, const LoginWebSetup& setup, std::string& why);

// What the module exports (linked in where there is no module); null without a web engine.
extern "C" wxWebView* varnel_make_login_web(wxWindow* parent, const LoginWebSetup* setup);

}  // namespace varnel::ui
