// The widget gallery: every widget of the interface toolkit in each of its states, and each
// message dialog on request.
//
//   widget_gallery                      an interactive window
//   widget_gallery --screenshots DIR    photographs the window, the open drop-down list, every
//                                       dialog kind, the character overview (over a sample
//                                       installation) and each state of the main window
//                                       (main-*.png) into DIR as PNG files, then exits
#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "main_window_gallery.h"
#include "sample_install/sample_install.h"
#include "ui/overview/column_panel.h"
#include "ui/overview/overview_opener.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/check_box.h"
#include "ui/toolkit/chrome.h"
#include "ui/toolkit/combo.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/entry.h"
#include "ui/toolkit/hover_tip.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/screenshot.h"
#include "ui/toolkit/scroll_frame.h"
#include "ui/toolkit/segmented.h"
#include "ui/toolkit/switch.h"
#include "ui/toolkit/theme.h"

namespace ui = varnel::ui;
using ui::u8;

namespace {

ui::DialogOptions owned(wxWindow* parent, const wxString& detail = {},
                        std::string default_value = {}) {
    ui::DialogOptions options;
    options.parent = parent;
    options.detail = detail;
    options.default_value = std::move(default_value);
    return options;
}

// The character overview over a sample installation in a temporary folder (removed again),
// with its settings in that folder's config.json.
class OverviewSample {
  public:
    explicit OverviewSample(wxWindow* parent)
        : folder_(std::filesystem::temp_directory_path() /
                  ("varnel-gallery-" + std::to_string(wxGetProcessId()))) {
        varnel::sample::SampleOptions options;
        options.flavours = {"titan", "retail"};
        const auto install = varnel::sample::create_sample_install(folder_, options);
        for (const std::string& f : install.flavours) {
            varnel::addons::PathRecord record;
            record.wtfPath = install.flavour_dir(f) / "WTF" / "Account";
            paths_.emplace_back(f, record);
        }
        settings_ = std::make_unique<varnel::settings::SettingsStore>(folder_ / "config.json");
        ui::OverviewHost host;
        host.parent = parent;
        host.settings = settings_.get();
        host.paths = [this] { return paths_; };
        host.program_dir = folder_ / "program";
        opener_ = std::make_unique<ui::OverviewOpener>(std::move(host));
    }
    ~OverviewSample() {
        opener_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ui::OverviewOpener& opener() { return *opener_; }

  private:
    std::filesystem::path folder_;
    varnel::addons::PathRows paths_;
    std::unique_ptr<varnel::settings::SettingsStore> settings_;
    std::unique_ptr<ui::OverviewOpener> opener_;
};

ui::Label* label(wxWindow* parent, const wxString& text, const std::string& colour = {},
                 double size = 13) {
    ui::LabelStyle style;
    style.size = size;
    if (!colour.empty()) style.foreground = ui::color(colour);
    return new ui::Label(parent, text, style);
}

// A card with a heading and a vertical sizer for its samples.
wxBoxSizer* card(wxWindow* parent, wxSizer* into, const wxString& title, ui::Card** made) {
    ui::Card* c = ui::panel(parent);
    ui::heading(c, title);
    auto* body = new wxBoxSizer(wxVERTICAL);
    c->GetSizer()->Add(body, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, ui::scaled(16));
    into->Add(c, 1, wxEXPAND | wxALL, ui::scaled(6));
    *made = c;
    return body;
}

wxBoxSizer* row(wxSizer* body) {
    auto* r = new wxBoxSizer(wxHORIZONTAL);
    body->Add(r, 0, wxBOTTOM, ui::scaled(10));
    return r;
}

class Gallery : public wxFrame {
  public:
    Gallery()
        : wxFrame(nullptr, wxID_ANY, u8("控件一览"), wxPoint(20, 20),
                  wxSize(ui::WINDOW_WIDTH, ui::WINDOW_HEIGHT), wxBORDER_NONE) {
        ui::install_theme(this);
        chrome_ = std::make_unique<ui::FramelessChrome>(this);
        auto* page = new wxPanel(this);
        page->SetBackgroundColour(ui::colour(ui::BG));
        auto* column = new wxBoxSizer(wxVERTICAL);
        page->SetSizer(column);
        const ui::Heading head =
            ui::heading(page, u8("控件一览"), u8("界面工具包的每个控件与状态"));
        chrome_->bind_drag(head.title);

        auto* top = new wxBoxSizer(wxHORIZONTAL);
        auto* bottom = new wxBoxSizer(wxHORIZONTAL);
        column->Add(top, 0, wxEXPAND | wxLEFT | wxRIGHT, ui::scaled(12));
        column->Add(bottom, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, ui::scaled(12));

        ui::Card* c = nullptr;
        // Texts and table cells.
        auto* texts = card(page, top, u8("文字"), &c);
        auto* words = row(texts);
        for (const char* w : {"", "black", "green", "red", "orange", "blue"})
            words->Add(label(c, *w ? wxString(w) : u8("正常"), w), 0, wxRIGHT, ui::scaled(10));
        ui::LabelStyle wrapped;
        wrapped.wrap = 300;
        wrapped.foreground = std::string(ui::MUTED);
        wrapped.size = 12;
        texts->Add(
            new ui::Label(c,
                          u8("较长的说明文字会在三百像素处自动换行，中文在任意两个字之间断开，"
                             "English words break at blanks."),
                          wrapped),
            0, wxBOTTOM, ui::scaled(10));
        auto* table = new wxFlexGridSizer(3, 1, 1);
        auto* grid_host = new wxPanel(c);
        grid_host->SetBackgroundColour(ui::colour(ui::BORDER));
        ui::TableLabelStyle head_style;
        head_style.fill = "#1c303c";
        head_style.bold = true;
        head_style.height = 40;
        head_style.padding = 10;
        for (const char* h : {"游戏版本", "Corvane 版本", "操作"})
            table->Add(new ui::TableLabel(grid_host, u8(h), head_style), 0, wxEXPAND);
        const char* cells[] = {"正式服", "未配置", "不支持", "时光服", "1.2.3", "未配置"};
        for (int i = 0; i < 6; ++i) {
            ui::TableLabelStyle s;
            s.height = 48;
            s.padding = 10;
            s.fill = (i / 3) % 2 ? "#13232d" : std::string(ui::PANEL);
            if (i % 3) s.foreground = std::string(ui::MUTED);
            table->Add(new ui::TableLabel(grid_host, u8(cells[i]), s), 0, wxEXPAND);
        }
        table->AddGrowableCol(0);
        grid_host->SetSizer(table);
        texts->Add(grid_host, 0, wxEXPAND);

        // Buttons.
        auto* buttons = card(page, top, u8("按钮"), &c);
        auto* r1 = row(buttons);
        r1->Add(new ui::Button(c, u8("普通")), 0, wxRIGHT, ui::scaled(8));
        hover_sample_ = new ui::Button(c, u8("悬停"));
        r1->Add(hover_sample_, 0, wxRIGHT, ui::scaled(8));
        auto* disabled = new ui::Button(c, u8("禁用"));
        disabled->Enable(false);
        r1->Add(disabled);
        auto* r2 = row(buttons);
        ui::ButtonStyle primary;
        primary.primary = true;
        r2->Add(new ui::Button(c, u8("主要"), primary), 0, wxRIGHT, ui::scaled(8));
        primary_hover_ = new ui::Button(c, u8("主要悬停"), primary);
        r2->Add(primary_hover_, 0, wxRIGHT, ui::scaled(8));
        auto* disabled_primary = new ui::Button(c, u8("主要禁用"), primary);
        disabled_primary->Enable(false);
        r2->Add(disabled_primary);
        ui::ButtonStyle west;
        west.west = true;
        west.width = 320;
        buttons->Add(new ui::Button(c, u8("如何设置游戏路径？  ▾"), west), 0, wxBOTTOM,
                     ui::scaled(10));
        auto* dialogs = row(buttons);
        const std::vector<std::pair<const char*, std::function<void()>>> kinds = {
            {"信息", [this] { ui::showinfo(u8("完成"), u8("配置已保存。"), owned(this)); }},
            {"警告",
             [this] { ui::showwarning(u8("注意"), u8("请先退出魔兽世界。"), owned(this)); }},
            {"错误",
             [this] { ui::showerror(u8("出错了"), u8("无法写入插件目录。"), owned(this)); }},
            {"询问",
             [this] { ui::askyesno(u8("确认还原"), u8("要还原这个备份吗？"), owned(this)); }},
            {"重试",
             [this] { ui::askretrycancel(u8("下载失败"), u8("网络连接中断。"), owned(this)); }},
        };
        ui::ButtonStyle small;
        small.width = 56;
        for (const auto& [name, open] : kinds)
            dialogs->Add(new ui::Button(c, u8(name), small, open), 0, wxRIGHT, ui::scaled(6));
        ui::ButtonStyle wide;
        wide.width = 80;
        dialogs->Add(new ui::Button(c, u8("角色总览"), wide, [this] { open_overview(); }));

        // Inputs and choices.
        auto* inputs = card(page, bottom, u8("输入与选择"), &c);
        auto* e = row(inputs);
        ui::EntryStyle entry;
        entry.width = 200;
        e->Add(new ui::Entry(c, "D:/World of Warcraft/_classic_titan_", entry), 0, wxRIGHT,
               ui::scaled(8));
        entry.readonly = true;
        entry.width = 90;
        e->Add(new ui::Entry(c, u8("只读"), entry), 0, wxRIGHT, ui::scaled(8));
        auto* off = new ui::Entry(c, u8("禁用"), entry);
        ui::Options disabled_entry;
        disabled_entry.state = ui::State::disabled;
        disabled_entry.foreground = "black";
        off->configure(disabled_entry);
        e->Add(off);
        combo_ = new ui::BorderedComboBox(c, {u8("时光服"), u8("正式服"), u8("经典旧世")});
        inputs->Add(combo_, 0, wxBOTTOM, ui::scaled(10));
        auto* switches = row(inputs);
        auto* on = new ui::AppleSwitch(c);
        on->set_value(true);
        switches->Add(on, 0, wxRIGHT, ui::scaled(12));
        switches->Add(new ui::AppleSwitch(c), 0, wxRIGHT, ui::scaled(12));
        auto* titled = new ui::AppleSwitch(c, u8("开机后自动启动"));
        titled->set_value(true);
        switches->Add(titled);
        auto* boxes = row(inputs);
        auto* ticked = new ui::CheckBox(c, u8("团本"));
        ticked->set_value(true);
        boxes->Add(ticked, 0, wxRIGHT, ui::scaled(16));
        boxes->Add(new ui::CheckBox(c, u8("世界首领")));
        inputs->Add(new ui::SegmentedSelector(c, {u8("无限服"), u8("正式服"), u8("熊猫人"),
                                                  u8("时光服"), u8("燃烧的远征"), u8("经典旧世")}),
                    0, wxBOTTOM, ui::scaled(10));
        ui::SegmentedStyle two;
        two.selected = "#315568";
        two.unselected = "#203642";
        two.background = "#203642";
        inputs->Add(new ui::SegmentedSelector(c, {u8("团本进度"), u8("货币与金币")}, two));

        // Containers.
        auto* boxes_card = card(page, bottom, u8("容器"), &c);
        auto* rounded = new ui::RoundedPanel(c, std::string(ui::PANEL), "#315568", 10);
        auto* inner = new wxBoxSizer(wxVERTICAL);
        inner->Add(label(rounded->content(), u8("圆角面板"), "", 14), 0, wxALL, ui::scaled(10));
        rounded->content()->SetSizer(inner);
        boxes_card->Add(rounded, 0, wxEXPAND | wxBOTTOM, ui::scaled(10));
        auto* frames = row(boxes_card);
        for (int lines : {14, 3}) {
            ui::ScrollStyle style;
            auto* frame = new ui::AutoHidingScrollableFrame(c, style);
            frame->SetMinSize(wxSize(ui::scaled(200), ui::scaled(150)));
            auto* list = new wxBoxSizer(wxVERTICAL);
            for (int i = 1; i <= lines; ++i)
                list->Add(label(frame->content(), wxString::Format(u8("子账号 %d"), i)), 0, wxALL,
                          ui::scaled(4));
            frame->content()->SetSizer(list);
            frame->content_changed();
            frames->Add(frame, 0, wxRIGHT, ui::scaled(10));
        }
        auto* badges = row(boxes_card);
        ui::LabelStyle badge;
        badge.foreground = std::string(ui::ACCENT);
        badge.background = std::string(ui::SELECTED);
        badge.size = 12;
        badge.padx = 6;
        badge.pady = 2;
        badges->Add(label(c, "2026-12-24 03:00:00"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT,
                    ui::scaled(10));
        badges->Add(new ui::Label(c, u8("最新"), badge), 0, wxALIGN_CENTER_VERTICAL);
        tip_anchor_ = label(c, u8("悬停提示"), "blue");
        boxes_card->Add(tip_anchor_);

        auto* outer = new wxBoxSizer(wxVERTICAL);
        outer->Add(page, 1, wxEXPAND);
        SetSizer(outer);
        Layout();
    }

    // The character overview over a sample installation: one window however often asked.
    ui::CharacterOverview* open_overview() {
        if (!overview_) overview_ = std::make_unique<OverviewSample>(this);
        overview_->opener().show();
        return overview_->opener().window();
    }
    ~Gallery() override { overview_.reset(); }

    // Photographs everything into `dir`; returns whether every file was written.
    bool photograph(const wxString& dir) {
        bool ok = true;
        auto save = [&](const wxImage& image, const char* name) {
            const wxString path = wxFileName(dir, name).GetFullPath();
            const bool written = ui::save_png(image, path);
            std::printf("%s %s\n", written ? "wrote" : "FAILED", path.utf8_str().data());
            ok = ok && written;
        };
        wxUIActionSimulator pointer;
        pointer.MouseMove(hover_sample_->GetScreenRect().GetLeftTop() + wxPoint(10, 10));
        settle(300);
        auto* tip =
            new ui::HoverTip(this, u8("悬停提示：边框窗口，不取得焦点，文字在 420 像素处换行。"));
        tip->show_at(tip_anchor_->GetScreenRect().GetTopRight());
        settle(300);
        Refresh();
        settle(200);
        save(ui::capture_window(this), "gallery.png");
        tip->Destroy();

        pointer.MouseMove(primary_hover_->GetScreenRect().GetLeftTop() + wxPoint(10, 10));
        settle(300);
        save(ui::capture_window(primary_hover_->GetParent()), "buttons-primary-hover.png");

        combo_->open_list();
        settle(300);
        wxRect area = combo_->GetScreenRect();
        if (wxWindow* list = combo_->list_window()) area.Union(list->GetScreenRect());
        area.Inflate(8);
        save(ui::capture_screen(area), "combo-open.png");
        combo_->close_list();
        settle(100);

        struct Shot {
            const char* file;
            std::function<void()> open;
        };
        wxString hundred;
        for (int i = 1; i <= 100; ++i)
            hundred += wxString::Format(u8("第 %d 行：读取存档时出现问题\n"), i);
        const Shot shots[] = {
            {"dialog-info.png",
             [this] { ui::showinfo(u8("完成"), u8("配置已保存。"), owned(this)); }},
            {"dialog-warning.png",
             [this] {
                 ui::showwarning(u8("注意"), u8("请先退出魔兽世界。"),
                                 owned(this, u8("游戏运行时无法替换插件文件。")));
             }},
            {"dialog-error.png",
             [this] { ui::showerror(u8("出错了"), u8("无法写入插件目录。"), owned(this)); }},
            {"dialog-askyesno.png",
             [this] { ui::askyesno(u8("确认还原"), u8("要还原这个备份吗？"), owned(this)); }},
            {"dialog-askyesno-default-no.png",
             [this] { ui::askyesno(u8("确认"), u8("默认按钮为“否”。"), owned(this, {}, "no")); }},
            {"dialog-askretrycancel.png",
             [this] { ui::askretrycancel(u8("下载失败"), u8("网络连接中断。"), owned(this)); }},
            {"dialog-untitled.png",
             [this] { ui::showinfo({}, u8("没有标题时显示“提示”。"), owned(this)); }},
            {"dialog-long.png",
             [this, hundred] { ui::showwarning(u8("存档读取详情"), hundred, owned(this)); }},
        };
        for (const Shot& shot : shots) {
            ui::MessageDialog::set_shown_hook([&](ui::MessageDialog& d) {
                d.call_later(300, [&, dialog = &d] {
                    save(ui::capture_window(dialog), shot.file);
                    dialog->cancel();
                });
            });
            shot.open();
            settle(100);
        }
        ui::MessageDialog::set_shown_hook({});

        // The character overview, then with its column chooser open.
        ui::CharacterOverview* overview = open_overview();
        const wxLongLong until = wxGetLocalTimeMillis() + 15000;
        while (!(overview->shown_once() && overview->scans_finished() > 0) &&
               wxGetLocalTimeMillis() < until)
            settle(50);
        settle(400);
        save(ui::capture_window(overview), "overview.png");
        overview->toggle_column_panel();
        settle(400);
        save(ui::capture_window(overview), "overview-chooser.png");
        overview_->opener().close();
        settle(100);
        return ok;
    }

  private:
    std::unique_ptr<ui::FramelessChrome> chrome_;
    ui::Button* hover_sample_ = nullptr;
    ui::Button* primary_hover_ = nullptr;
    ui::BorderedComboBox* combo_ = nullptr;
    ui::Label* tip_anchor_ = nullptr;
    std::unique_ptr<OverviewSample> overview_;
};

class GalleryApp : public wxApp {
  public:
    bool OnInit() override {
        wxString dir;
        for (int i = 1; i < argc; ++i) {
            if (argv[i] == "--screenshots" && i + 1 < argc) dir = argv[++i];
        }
        auto* gallery = new Gallery;
        ui::set_main_window(gallery);
        gallery->Show();
        if (!dir.empty()) {
            wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
            CallAfter([this, gallery, dir] {
                settle(400);
                exit_code_ = gallery->photograph(dir) ? 0 : 1;
                gallery->Hide();
                if (!photograph_main_window(dir)) exit_code_ = 1;
                gallery->Destroy();
                ExitMainLoop();
            });
        }
        return true;
    }
    int OnExit() override { return exit_code_; }

  private:
    int exit_code_ = 0;
};

}  // namespace

wxIMPLEMENT_APP(GalleryApp);
