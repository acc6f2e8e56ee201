#include "ui/login/login_web.h"

#include <wx/webview.h>

#include "ui/login/web_trust.h"

#if defined(_WIN32)
#define VARNEL_MODULE_EXPORT
#else
#define VARNEL_MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace varnel::ui {

extern "C" VARNEL_MODULE_EXPORT wxWebView* varnel_make_login_web(wxWindow* parent,
                                                                 const LoginWebSetup* setup) {
    if (!wxWebView::IsBackendAvailable(wxWebViewBackendDefault)) return nullptr;
    wxWebView* web =
        wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, setup->size);
    if (!web) return nullptr;
    auto on_error = setup->on_error;
    trust_configured_authority(web, setup->ca_file, on_error);
    web->Bind(wxEVT_WEBVIEW_ERROR, [on_error](wxWebViewEvent& event) {
        if (on_error) on_error(event.GetString().utf8_string());
    });
    return web;
}

}  // namespace varnel::ui
