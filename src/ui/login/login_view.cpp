#include "ui/login/login_view.h"
#include "ui/login/login_web.h"

#include <wx/sizer.h>
#include <wx/webview.h>

#include "app/http_client.h"
#include "app/log.h"
#include "app/service_config.h"
#include "ui/login/web_trust.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace {

wxString text(const char* utf8) { return wxString::FromUTF8(utf8); }

LabelStyle label_style(double size, bool bold, std::string_view foreground = FG) {
    LabelStyle style;
    style.size = size;
    style.bold = bold;
    style.foreground = std::string(foreground);
    return style;
}

// A page area of fixed size: neither its content nor the layout may shrink or grow it.
wxWindow* fixed_area(wxWindow* parent, int width, int height) {
    auto* area = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(width, height));
    area->SetMinSize(wxSize(width, height));
    area->SetMaxSize(wxSize(width, height));
    area->SetBackgroundColour(*wxWHITE);
    return area;
}

}  // namespace

LoginView::LoginView(wxWindow* parent, const std::string& url, std::function<void()> on_browser)
    : wxPanel(parent, wxID_ANY), url_(url), on_browser_(std::move(on_browser)) {
    SetBackgroundColour(colour(BG));
    auto* group = new wxBoxSizer(wxVERTICAL);

    group->Add(new Label(this, text("扫码登录"), label_style(23, true)), 0,
               wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 4);
    group->Add(
        new Label(this, text("使用微信扫码，登录后管理插件与配置"), label_style(13, false, MUTED)),
        0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 18);

    Card* card = panel(this);
    auto* card_sizer = new wxBoxSizer(wxVERTICAL);
    wxWindow* area = fixed_area(card, LOGIN_WEB_WIDTH, LOGIN_WEB_HEIGHT);
    card_sizer->Add(area, 0, wxALL, 14);
    card->SetSizer(card_sizer);
    group->Add(card, 0, wxALIGN_CENTER_HORIZONTAL);

    auto* area_sizer = new wxBoxSizer(wxVERTICAL);
    LoginWebSetup setup{wxSize(LOGIN_WEB_WIDTH, LOGIN_WEB_HEIGHT),
                        service::service_config().ca_file,
                        [](const std::string& why) { log::error("WebView加载失败: {}", why); }};
    std::string why;
    wxWebView* web = open_login_web(area, setup, why);
    if (web) {
        area_sizer->Add(web, 1, wxEXPAND);
        if (http::is_https_url(url_)) web->LoadURL(u8(url_));
        web_view_ = web;
    } else {
        log::error("WebView创建失败: {}", why);
        LabelStyle style = label_style(13, false, "#000000");
        style.background = "#ffffff";
        style.wrap = LOGIN_WEB_WIDTH - 40;
        style.align = wxALIGN_CENTER;
        auto* fallback = new Label(area, text("网页组件加载失败，请检查系统依赖"), style);
        area_sizer->AddStretchSpacer();
        area_sizer->Add(fallback, 0, wxALIGN_CENTER | wxALL, 20);
        area_sizer->AddStretchSpacer();
    }
    area->SetSizer(area_sizer);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->SetMinSize(wxSize(-1, 48));
    ButtonStyle wide;
    wide.width = 310;
    row->Add(new Button(this, text("二维码无法显示？使用浏览器登录"), wide,
                        [this] {
                            if (on_browser_) on_browser_();
                        }),
             0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM | wxLEFT | wxRIGHT, 5);
    group->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 12);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->AddStretchSpacer();
    outer->Add(group, 0, wxALIGN_CENTER_HORIZONTAL);
    outer->AddStretchSpacer();
    SetSizer(outer);
}

}  // namespace varnel::ui
