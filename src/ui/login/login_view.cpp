#include "ui/login/login_view.h"
#include "ui/login/login_web.h"

#include <wx/sizer.h>
#include <wx/webview.h>

#include "app/http_client.h"
#include "app/log.h"
#include "app/service_config.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/text.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace {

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

LoginView::LoginView(wxWindow* parent, shell::LoginViewContent content)
    : wxPanel(parent, wxID_ANY), content_(std::move(content)) {
    SetBackgroundColour(colour(BG));
    auto* group = new wxBoxSizer(wxVERTICAL);

    group->Add(new Label(this, u8(content_.title), label_style(23, true)), 0,
               wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 4);
    group->Add(new Label(this, u8(content_.subtitle), label_style(13, false, MUTED)), 0,
               wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 18);

    Card* card = panel(this);
    auto* card_sizer = new wxBoxSizer(wxVERTICAL);
    wxWindow* area = area_ = fixed_area(card, LOGIN_WEB_WIDTH, LOGIN_WEB_HEIGHT);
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
        if (http::is_https_url(content_.url)) web->LoadURL(u8(content_.url));
        web_view_ = web;
    } else {
        log::error("WebView创建失败: {}", why);
        LabelStyle style = label_style(13, false, "#000000");
        style.background = "#ffffff";
        style.wrap = LOGIN_WEB_WIDTH - 40;
        style.align = wxALIGN_CENTER;
        auto* fallback = new Label(area, u8("网页组件加载失败，请检查系统依赖"), style);
        area_sizer->AddStretchSpacer();
        area_sizer->Add(fallback, 0, wxALIGN_CENTER | wxALL, 20);
        area_sizer->AddStretchSpacer();
    }
    area->SetSizer(area_sizer);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->SetMinSize(wxSize(-1, 48));
    ButtonStyle wide;
    wide.width = 310;
    browser_ = new Button(this, u8(content_.browser_button), wide, [this] {
        if (content_.open_in_browser) content_.open_in_browser();
    });
    // 5 px above and below, 10 px at the sides.
    row->AddSpacer(10);
    row->Add(browser_, 0, wxALIGN_CENTER_VERTICAL | wxTOP | wxBOTTOM, 5);
    row->AddSpacer(10);
    group->Add(row, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 12);

    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->AddStretchSpacer();
    outer->Add(group, 0, wxALIGN_CENTER_HORIZONTAL);
    outer->AddStretchSpacer();
    SetSizer(outer);
}

}  // namespace varnel::ui
