#include "ui/overview/character_overview.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>

#include <fmt/format.h>

#include "overview/image_codec.h"
#include "platform/thread_name.h"
#include "ui/overview/column_panel.h"
#include "ui/overview/overview_table.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

namespace ov = overview;

namespace {

constexpr int ICON_SIZE = 22;

DialogOptions owned_by(wxWindow* window) {
    DialogOptions options;
    options.parent = window;
    return options;
}

std::vector<wxString> wx_values(const std::vector<std::string>& values) {
    std::vector<wxString> out;
    out.reserve(values.size());
    for (const std::string& v : values) out.push_back(u8(v));
    return out;
}

bool inside(wxWindow* window, wxWindow* ancestor) {
    for (; window; window = window->GetParent())
        if (window == ancestor) return true;
    return false;
}

wxBitmap bitmap_of(const ov::RgbaImage& image) {
    wxImage out(image.width, image.height, false);
    out.InitAlpha();
    unsigned char* rgb = out.GetData();
    unsigned char* alpha = out.GetAlpha();
    for (int i = 0; i < image.width * image.height; ++i) {
        const auto* p = &image.pixels[static_cast<std::size_t>(i) * 4];
        rgb[i * 3] = p[0];
        rgb[i * 3 + 1] = p[1];
        rgb[i * 3 + 2] = p[2];
        alpha[i] = p[3];
    }
    return wxBitmap(out);
}

}  // namespace

CharacterOverview::CharacterOverview(wxWindow* parent, OverviewOptions options)
    : ManagedToplevel(parent, wxString::FromUTF8("角色总览"),
                      wxBORDER_NONE | wxFRAME_SHAPED | wxMINIMIZE_BOX | wxCLIP_CHILDREN,
                      wxDefaultPosition, wxSize(900, 400)),
      options_(std::move(options)),
      model_(options_.flavour, options_.columns, options_.filters),
      border_update_([this] { update_border(); }),
      post_(this) {
    SetMaxSize(wxSize(100000, 100000));
    if (parent) {
        if (auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(parent));
            top && top->GetIcon().IsOk())
            SetIcon(top->GetIcon());
    }
    SetBackgroundColour(colour(OVERVIEW_BORDER_INACTIVE));
    icons_ = std::make_unique<ov::IconService>(options_.icon_cache, options_.icon_dir, false);

    frame_ = new wxPanel(this);
    frame_->SetBackgroundColour(colour(BG));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(frame_, 1, wxEXPAND | wxALL, 1);
    SetSizer(outer);

    auto* column = new wxBoxSizer(wxVERTICAL);
    top_ = new wxPanel(frame_);
    top_->SetBackgroundColour(colour(OVERVIEW_HEADER));
    auto* top_column = new wxBoxSizer(wxVERTICAL);
    top_->SetSizer(top_column);
    build_header(top_);
    build_filters(top_);
    column->Add(top_, 0, wxEXPAND);

    tables_ = new wxPanel(frame_);
    tables_->SetBackgroundColour(colour(BG));
    auto getter = [this](const ov::IconKey& key) { return icon(key); };
    raids_ = new OverviewTable(tables_, u8("团本进度"), getter);
    currencies_ = new OverviewTable(tables_, u8("货币与金币"), getter);
    auto* table_column = new wxBoxSizer(wxVERTICAL);
    table_column->Add(raids_, 0, wxEXPAND);
    table_column->AddSpacer(10);
    table_column->Add(currencies_, 0, wxEXPAND);
    tables_->SetSizer(table_column);
    column->AddSpacer(10);
    column->Add(tables_, 1, wxEXPAND | wxLEFT | wxRIGHT, 18);

    footer_ = new wxPanel(frame_);
    footer_->SetBackgroundColour(colour(BG));
    auto* footer_row = new wxBoxSizer(wxHORIZONTAL);
    LabelStyle status;
    status.size = 12;  // the theme font at 9 points
    status.foreground = std::string(MUTED);
    status_ = new Label(footer_, u8(ov::READING_STATUS), status);
    footer_row->Add(status_, 0, wxALIGN_CENTER_VERTICAL);
    footer_row->AddStretchSpacer();
    ButtonStyle problems;
    problems.width = 110;
    problems.height = 28;
    problems.radius = 6;
    problems.size = 12;
    problems_button_ =
        new Button(footer_, u8("读取问题（0）"), problems, [this] { show_errors(); });
    problems_button_->Hide();
    footer_row->Add(problems_button_, 0, wxALIGN_CENTER_VERTICAL);
    auto* footer_column = new wxBoxSizer(wxVERTICAL);
    footer_column->Add(footer_row, 1, wxEXPAND | wxTOP | wxBOTTOM, 9);
    footer_->SetSizer(footer_column);
    column->Add(footer_, 0, wxEXPAND | wxLEFT | wxRIGHT, 18);
    frame_->SetSizer(column);

    chrome_ = std::make_unique<FramelessChrome>(this, 10);
    chrome_->set_corner_content(frame_);
    chrome_->bind_drag(title_);
    chrome_->bind_drag(subtitle_);
    chrome_->bind_drag(header_line_);

    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { close(); });
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_ESCAPE) {
            event.Skip();
            return;
        }
        close_column_panel();
        raids_->hide_tip();
        currencies_->hide_tip();
        end_search();
    });
    Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
        border_update_.schedule(this);
        event.Skip();
    });
    wxEvtHandler::AddFilter(this);
    filtering_ = true;

    poll_timer_ = call_later(static_cast<int>(options_.poll_interval.count()), [this] { poll(); });
    refresh_timer_ =
        call_later(static_cast<int>(options_.refresh_interval.count()), [this] { auto_refresh(); });
    refresh();
}

CharacterOverview::~CharacterOverview() {
    if (filtering_) wxEvtHandler::RemoveFilter(this);
}

void CharacterOverview::build_header(wxWindow* top) {
    header_line_ = new wxPanel(top);
    header_line_->SetBackgroundColour(colour(OVERVIEW_HEADER));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    LabelStyle title;
    title.size = 26;
    title.bold = true;
    title_ = new Label(header_line_, u8("角色总览"), title);
    LabelStyle subtitle;
    subtitle.size = 13;
    subtitle.foreground = std::string(MUTED);
    subtitle_ = new Label(header_line_, u8("  Corvane 多账号数据"), subtitle);
    row->Add(title_, 0, wxALIGN_CENTER_VERTICAL);
    row->Add(subtitle_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddStretchSpacer();

    ButtonStyle columns;
    columns.width = 80;
    columns.height = 34;
    columns.fill = std::string(PANEL);
    columns.hover = std::string(HOVER);
    columns.border = std::string(BORDER);
    columns.border_width = 1;
    columns.size = 13;
    column_button_ =
        new Button(header_line_, u8("显示列"), columns, [this] { toggle_column_panel(); });
    ButtonStyle refresh;
    refresh.primary = true;
    refresh.width = 96;
    refresh.height = 34;
    refresh.hover = std::string(PRIMARY_HOVER);
    refresh.foreground = std::string(PRIMARY_TEXT);
    refresh.size = 13;
    refresh.bold = true;
    refresh_button_ = new Button(header_line_, u8("刷新数据"), refresh, [this] {
        this->refresh();
        render();
    });
    ButtonStyle minimise;
    minimise.width = 34;
    minimise.height = 32;
    minimise.fill = std::string(OVERVIEW_HEADER);
    minimise.hover = std::string(HOVER);
    minimise.border_width = 0;
    minimise.size = 16;
    minimise_button_ = new Button(header_line_, u8("—"), minimise, [this] { chrome_->minimize(); });
    ButtonStyle close = minimise;
    close.hover = "#a83d4b";
    close.size = 21;
    close_button_ = new Button(header_line_, u8("×"), close, [this] { this->close(); });
    row->Add(column_button_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(8);
    row->Add(refresh_button_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(10);
    row->Add(minimise_button_, 0, wxALIGN_CENTER_VERTICAL);
    row->AddSpacer(4);
    row->Add(close_button_, 0, wxALIGN_CENTER_VERTICAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(row, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 0);
    header_line_->SetSizer(column);
    auto* line = new wxBoxSizer(wxVERTICAL);
    line->AddSpacer(14);
    line->Add(header_line_, 0, wxEXPAND | wxLEFT | wxRIGHT, 18);
    line->AddSpacer(10);
    top->GetSizer()->Add(line, 0, wxEXPAND);
}

void CharacterOverview::build_filters(wxWindow* top) {
    filter_line_ = new wxPanel(top);
    filter_line_->SetBackgroundColour(colour(OVERVIEW_HEADER));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto combo = [&](int width, ov::FilterBox which) {
        ComboStyle style;
        style.width = width;
        style.height = 36;
        style.radius = 8;
        style.size = 13;
        auto* box = new BorderedComboBox(filter_line_, {}, style, [this, which](const wxString& v) {
            filter_changed(which, v);
        });
        row->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
        return box;
    };
    flavour_box_ = combo(160, ov::FilterBox::flavour);
    account_box_ = combo(200, ov::FilterBox::account);
    realm_box_ = combo(170, ov::FilterBox::realm);
    LabelStyle muted;
    muted.size = 13;
    muted.foreground = std::string(MUTED);
    row->Add(new Label(filter_line_, u8("搜索角色"), muted), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
             8);
    EntryStyle entry;
    entry.width = 220;
    entry.height = 36;
    search_ = new Entry(filter_line_, {}, entry);
    search_->field()->SetWindowStyleFlag(search_->field()->GetWindowStyleFlag() |
                                         wxTE_PROCESS_ENTER);
    search_->field()->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        model_.set_search(utf8(search_->value()));
        render();
    });
    search_->field()->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { end_search(); });
    row->Add(search_, 0, wxALIGN_CENTER_VERTICAL);
    filter_line_->SetSizer(row);
    auto* line = new wxBoxSizer(wxVERTICAL);
    line->Add(filter_line_, 0, wxEXPAND | wxLEFT | wxRIGHT, 18);
    line->AddSpacer(12);
    top->GetSizer()->Add(line, 0, wxEXPAND);
}

BorderedComboBox* CharacterOverview::box(ov::FilterBox which) const {
    switch (which) {
        case ov::FilterBox::flavour:
            return flavour_box_;
        case ov::FilterBox::account:
            return account_box_;
        case ov::FilterBox::realm:
            break;
    }
    return realm_box_;
}

// ---- Scanning ----

void CharacterOverview::refresh() {
    if (closed_ || loading_) return;
    addons::PathRows paths;
    try {
        paths = options_.paths ? options_.paths() : addons::PathRows{};
    } catch (const std::exception& e) {
        showerror(u8("无法查看角色总览"), u8(e.what()), owned_by(this));
        close();
        return;
    }
    model_.set_paths(paths);
    loading_ = true;
    std::thread([this, store = store_, paths = std::move(paths), post = post_] {
        platform::name_this_thread("OverviewSnapshots");
        ov::ScanResult result;
        bool failed = false;
        try {
            result = store->scan(paths);
        } catch (const std::exception& e) {
            result.problems = {e.what()};
            failed = true;
        }
        // Runs only while the window exists; a result after its closing is dropped.
        post.post([this, result = std::move(result), failed]() mutable {
            take_scan(std::move(result), failed);
        });
    }).detach();
}

void CharacterOverview::take_scan(ov::ScanResult result, bool failed) {
    if (closed_) return;
    loading_ = false;
    ++scans_;
    if (failed)
        model_.take_scan(std::nullopt, std::move(result.problems));
    else
        model_.take_scan(std::move(result.characters), std::move(result.problems));
    show_filters();
    if (panel_) panel_->refresh();
    render();
}

void CharacterOverview::auto_refresh() {
    if (closed_) return;
    refresh();
    render();  // countdowns move on even when nothing was read
    refresh_timer_ =
        call_later(static_cast<int>(options_.refresh_interval.count()), [this] { auto_refresh(); });
}

void CharacterOverview::poll() {
    if (closed_) return;
    bool changed = false;
    for (auto& [key, file] : icons_->collect()) {
        std::optional<ov::RgbaImage> image = file ? ov::load_icon(*file, ICON_SIZE) : std::nullopt;
        if (!image) {
            icons_->mark_failed(key);
            continue;
        }
        bitmaps_[key] = bitmap_of(*image);
        changed = true;
    }
    if (changed) render();
    poll_timer_ = call_later(static_cast<int>(options_.poll_interval.count()), [this] { poll(); });
}

const wxBitmap* CharacterOverview::icon(const ov::IconKey& key) {
    if (key.ident.empty()) return nullptr;
    if (auto it = bitmaps_.find(key); it != bitmaps_.end()) return &it->second;
    if (!closed_) icons_->request(key);
    return nullptr;
}

// ---- Filters ----

void CharacterOverview::show_filters() {
    const bool columns_flavour_changed = model_.update_filters();
    for (ov::FilterBox which :
         {ov::FilterBox::flavour, ov::FilterBox::account, ov::FilterBox::realm}) {
        const ov::ComboState& state = model_.box(which);
        BorderedComboBox* combo = box(which);
        const auto values = wx_values(state.values);
        if (combo->values() != values) combo->set_values(values);
        if (combo->value() != u8(state.value)) combo->set_value(u8(state.value));
    }
    if (columns_flavour_changed) close_column_panel();
}

void CharacterOverview::filter_changed(ov::FilterBox which, const wxString& value) {
    const ov::FilterChange change = model_.choose(which, utf8(value));
    show_filters();
    render();
    if (change.filters && options_.filters_changed) options_.filters_changed(*change.filters);
    if (change.flavour && options_.flavour_changed) options_.flavour_changed(*change.flavour);
}

void CharacterOverview::end_search() {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && inside(focus, search_)) static_cast<wxPanel*>(frame_)->SetFocusIgnoringChildren();
}

// ---- Rendering ----

void CharacterOverview::render() {
    if (closed_) return;
    ov::RenderResult r = model_.render(static_cast<double>(std::time(nullptr)));
    raids_->set_data(std::move(r.raids.columns), std::move(r.raids.rows));
    currencies_->set_data(std::move(r.currencies.columns), std::move(r.currencies.rows));
    Options status;
    status.text = u8(r.status);
    status_->configure(status);
    if (r.problems) {
        Options text;
        text.text = u8(fmt::format("读取问题（{}）", r.problems));
        problems_button_->configure(text);
    }
    problems_button_->Show(r.problems != 0);
    fit_content();
}

void CharacterOverview::show_errors() {
    showwarning(u8("存档读取详情"), u8(model_.problem_text()), owned_by(this));
}

void CharacterOverview::fit_content() {
    if (closed_ || fitting_) return;
    fitting_ = true;
    // The tables first ask for their whole content.
    raids_->limit_canvas(std::nullopt);
    currencies_->limit_canvas(std::nullopt);
    frame_->Layout();
    auto wanted = [&] {
        int width = 900;
        for (wxWindow* part : {static_cast<wxWindow*>(raids_), static_cast<wxWindow*>(currencies_),
                               header_line_, filter_line_, footer_})
            width = std::max(width, part->GetBestSize().x + 38);
        // The sizers' own minimum: the window's best size would include its last minimum size,
        // and the window also shrinks when the tables do.
        wxSize size(width, GetSizer()->CalcMin().y);
        if (panel_) {
            size.x = std::max(size.x, panel_->display_width() + 36);
            const int top =
                column_button_->GetScreenRect().GetBottom() + 1 + 8 - frame_->GetScreenPosition().y;
            size.y = std::max(size.y, panel_->GetBestSize().y + top + 18);
        }
        return size;
    };
    wxSize size = wanted();

    // Never beyond the work area of the window's monitor: past it the tables scroll.
    int index = wxDisplay::GetFromWindow(shown_once_ ? static_cast<wxWindow*>(this)
                                                     : (GetParent() ? GetParent() : this));
    if (index == wxNOT_FOUND) index = 0;
    const wxRect work = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    if (size.x > work.width || size.y > work.height) {
        const wxSize raid = raids_->content_size(), money = currencies_->content_size();
        const int fixed_h = size.y - raid.y - money.y;
        const int room_h = std::max(2 * 64, work.height - fixed_h);
        const int room_w = std::max(200, work.width - 38 - 4);
        // A table cut sideways needs room for its bar below the rows.
        int raid_h = raid.y + (raid.x > room_w ? ov::TABLE_SCROLL_BAR : 0);
        int money_h = money.y + (money.x > room_w ? ov::TABLE_SCROLL_BAR : 0);
        if (raid_h + money_h > room_h) {
            // Each table keeps what it needs up to half the room; the other gets the rest.
            const int half = room_h / 2;
            if (raid_h <= half)
                money_h = room_h - raid_h;
            else if (money_h <= half)
                raid_h = room_h - money_h;
            else
                raid_h = half, money_h = room_h - half;
        }
        raids_->limit_canvas(wxSize(room_w, raid_h));
        currencies_->limit_canvas(wxSize(room_w, money_h));
        frame_->Layout();
        size = wanted();
        size.x = std::min(size.x, work.width);
        size.y = std::min(size.y, work.height);
    }

    if (size != last_size_) {
        last_size_ = size;
        const double factor = GetDPIScaleFactor() / GetContentScaleFactor();
        const wxSize logical(static_cast<int>(std::ceil(size.x / factor)),
                             static_cast<int>(std::ceil(size.y / factor)));
        SetMinSize(logical);
        SetSize(logical);
        Layout();
    }
    if (!shown_once_) {
        SetTransparent(0);
        Show();
        Update();
        chrome_->apply();
        chrome_->center();
        shown_once_ = true;
        SetTransparent(255);
        Raise();
        if (options_.opened) options_.opened();
    }
    fitting_ = false;
    if (panel_) position_column_panel(false);
}

// ---- Column chooser ----

void CharacterOverview::toggle_column_panel() {
    if (panel_) {
        close_column_panel();
        return;
    }
    ColumnPanel::Hooks hooks;
    hooks.changed = [this] { columns_changed(); };
    hooks.resized = [this] { position_column_panel(true); };
    panel_ = new ColumnPanel(frame_, model_, std::move(hooks));
    Options accent;
    accent.border = std::string(ACCENT);
    column_button_->configure(accent);
    position_column_panel(true);
}

void CharacterOverview::close_column_panel() {
    if (!panel_) return;
    panel_->Destroy();
    panel_ = nullptr;
    Options normal;
    normal.border = std::string(BORDER);
    column_button_->configure(normal);
    if (!closed_) fit_content();
}

void CharacterOverview::position_column_panel(bool fit) {
    if (!panel_) return;
    if (fit) fit_content();
    if (!panel_) return;
    const wxRect button = column_button_->GetScreenRect();
    const wxPoint origin = frame_->GetScreenPosition();
    const int width = panel_->display_width();
    const int height = panel_->GetBestSize().y;
    const int frame_w = frame_->GetClientSize().x;
    int x = button.GetRight() + 1 - origin.x - width;
    x = std::max(18, std::min(x, frame_w - 18 - width));
    const int y = button.GetBottom() + 1 - origin.y + 8;
    panel_->SetSize(x, y, width, height);
    panel_->Raise();
    panel_->Show();
}

void CharacterOverview::columns_changed() {
    const ov::Json map = model_.save_column_selection();
    if (options_.columns_changed) options_.columns_changed(map);
    render();
}

// ---- Input across the window ----

int CharacterOverview::FilterEvent(wxEvent& event) {
    if (closed_ || event.GetEventType() != wxEVT_LEFT_DOWN) return Event_Skip;
    auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!target || wxGetTopLevelParent(target) != this) {
        // A click in another window (a combo list, a dialog) leaves the chooser alone, except
        // a click elsewhere in the program's windows.
        return Event_Skip;
    }
    if (panel_ && !inside(target, panel_) && !inside(target, column_button_)) {
        // After this click is handled, so the widget under it still exists.
        CallAfter([this] { close_column_panel(); });
    }
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && inside(focus, search_) && !inside(target, search_)) end_search();
    return Event_Skip;
}

void CharacterOverview::update_border() {
    if (closed_) return;
    wxWindow* focus = wxWindow::FindFocus();
    const bool active = (focus && wxGetTopLevelParent(focus) == this) || IsActive();
    const wxColour wanted = colour(active ? OVERVIEW_BORDER_ACTIVE : OVERVIEW_BORDER_INACTIVE);
    if (GetBackgroundColour() != wanted) {
        SetBackgroundColour(wanted);
        Refresh(false);
    }
}

void CharacterOverview::close() {
    if (closed_) return;
    closed_ = true;
    border_update_.cancel();
    close_column_panel();
    chrome_->detach();
    icons_->close();
    cancel(poll_timer_);
    cancel(refresh_timer_);
    raids_->hide_tip();
    currencies_->hide_tip();
    if (filtering_) wxEvtHandler::RemoveFilter(this);
    filtering_ = false;
    auto closed = std::move(options_.closed);
    Destroy();
    if (closed) closed();
}

}  // namespace varnel::ui
