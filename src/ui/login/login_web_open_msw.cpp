#include "ui/login/login_web.h"

namespace varnel::ui {

// Linked in: the program is one static executable on Windows.
wxWebView* open_login_web(wxWindow* parent, const LoginWebSetup& setup, std::string& why) {
    wxWebView* web = varnel_make_login_web(parent, &setup);
    if (!web) why = "没有可用的网页组件";
    return web;
}

}  // namespace varnel::ui
