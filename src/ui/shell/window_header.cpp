#include "ui/shell/window_header.h"

#include <algorithm>
#include <cmath>

#include <wx/sizer.h>
#include <wx/toplevel.h>

#include "ui/toolkit/button.h"
#include "ui/toolkit/draw.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace {

constexpr const char* kTitle = "VarnelUpdater";
constexpr const char* kMinimise = "—";
constexpr const char* kClose = "×";

LabelStyle title_style() {
    LabelStyle style;
    style.size = 23;
    style.bold = true;
    return style;
}

LabelStyle version_style() {
    LabelStyle style;
    style.foreground = std::string(MUTED);
    return style;
}

std::string version_text(const std::string& version) { return "  v" + version; }

ButtonStyle window_button() {
    ButtonStyle style;
    style.width = 34;
    style.height = 32;
    style.size = 15;
    style.fill = std::string(BG);
    style.hover = std::string(HOVER);
    style.border_width = 0;
    return style;
}

}  // namespace

std::vector<native::TextSample> WindowHeader::first_texts(const std::string& version) {
    const auto sample = [](std::string text, double size, bool bold) {
        return native::TextSample{std::move(text), static_cast<int>(size), bold};
    };
    const LabelStyle title = title_style(), plain = version_style();
    const ButtonStyle button = window_button();
    return {sample(kTitle, title.size, title.bold),
            sample(version_text(version), plain.size, false), sample(kMinimise, button.size, false),
            sample(kClose, button.size, false)};
}

int WindowHeader::height_at(double factor) {
    return static_cast<int>(std::lround(factor * NAV_BUTTON_HEIGHT)) + 2 * NAV_VERTICAL_PAD;
}

WindowHeader::WindowHeader(wxTopLevelWindow* root, const std::string& version,
                           std::function<void()> close)
    : wxPanel(root, wxID_ANY), root_(root) {
    SetBackgroundColour(colour(BG));
    chrome_ = std::make_unique<FramelessChrome>(root);
    const int height = height_at(scaling());
    SetMinSize(wxSize(-1, height));
    SetMaxSize(wxSize(-1, height));

    title_ = new Label(this, u8(kTitle), title_style());
    version_ = new Label(this, u8(version_text(version)), version_style());
    // Both on one baseline: the version text starts lower by the difference of the ascents
    // (the fonts' descents are part of each label's height, so the centred form of the rule
    // reduces to this for top-aligned labels). Measured where the labels measure their text: a
    // window's own drawing context would load both fonts once more before the first picture.
    const int pad = std::max(0, line_ascent(title_->GetFont()) - line_ascent(version_->GetFont()));

    auto* name = new wxBoxSizer(wxHORIZONTAL);
    name->Add(title_, 0, wxALIGN_TOP);
    name->Add(version_, 0, wxALIGN_TOP | wxTOP, pad);

    account_ = new Button(this, wxString(), ButtonStyle{}, [this] { toggle_account(); });
    account_->Hide();
    minimise_ = new Button(this, u8(kMinimise), window_button(), [this] { chrome_->minimize(); });
    ButtonStyle close_style = window_button();
    close_style.hover = "#7a2f36";
    close_ = new Button(this, u8(kClose), close_style, std::move(close));

    row_ = new wxBoxSizer(wxHORIZONTAL);
    row_->Add(name, 0, wxALIGN_CENTER_VERTICAL);
    row_->AddStretchSpacer();
    row_->Add(account_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, scaled(12));
    row_->Add(minimise_, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, scaled(4));
    row_->Add(close_, 0, wxALIGN_CENTER_VERTICAL);
    SetSizer(row_);

    chrome_->bind_drag(this);
    chrome_->bind_drag(title_);
    chrome_->bind_drag(version_);

    root->Bind(wxEVT_CHAR_HOOK, &WindowHeader::on_char_hook, this);
    clicks_ = std::make_unique<ClickWatch>(root, [this](wxWindow* w) { on_click(w); });
}

WindowHeader::~WindowHeader() {
    clicks_.reset();
    root_->Unbind(wxEVT_CHAR_HOOK, &WindowHeader::on_char_hook, this);
    chrome_->detach();
}

void WindowHeader::set_account(std::optional<shell::AccountMenu> menu) {
    hide_account();
    entries_.clear();
    if (!menu) {
        account_->Hide();
    } else {
        entries_ = std::move(menu->entries);
        Options text;
        text.text = u8(menu->button_text);
        account_->configure(text);
        account_->Show();
    }
    Layout();
}

void WindowHeader::set_account_enabled(bool enabled) {
    if (!enabled) hide_account();
    account_->Enable(enabled);
}

void WindowHeader::toggle_account() {
    if (menu_) {
        hide_account();
        return;
    }
    if (!account_->IsShown() || !account_->IsEnabled()) return;
    menu_ = new AccountMenuPanel(root_, account_, entries_, [this] { hide_account(); });
}

void WindowHeader::hide_account() {
    if (!menu_) return;
    AccountMenuPanel* menu = menu_;
    menu_ = nullptr;
    menu->Hide();
    // An entry's press closes the menu from inside the entry's own handler.
    menu->CallAfter([menu] { menu->Destroy(); });
}

void WindowHeader::set_navigation(wxWindow* bar) {
    if (navigation_) row_->Detach(navigation_);
    navigation_ = bar;
    if (bar) row_->Insert(1, bar, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaled(10));
    Layout();
}

void WindowHeader::on_click(wxWindow* clicked) {
    if (!menu_) return;
    if (is_within(clicked, account_) || is_within(clicked, menu_)) return;
    hide_account();
}

void WindowHeader::on_char_hook(wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_ESCAPE || !menu_) {
        event.Skip();
        return;
    }
    hide_account();
    root_->SetFocus();
}

}  // namespace varnel::ui
