#pragma once
// The add-on panel of the add-on page: the title with "刷新本地版本", the table of flavours
// with their path field, "选择目录" and "清除路径", the version cell of every add-on, and the
// action row with one "重新安装" per add-on. It draws what the path and add-on controllers
// decide (PathView, AddonView) and hands every click and typed path back as a plain call.
// Interface thread only.

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <wx/panel.h>

#include "addons/addon_view.h"
#include "addons/path_view.h"
#include "shell/shell_builder.h"

namespace varnel::ui {

class Button;
class Entry;
class TableLabel;

class AddonPage final : public wxPanel, public addons::PathView, public addons::AddonView {
  public:
    explicit AddonPage(wxWindow* parent);

    // The controllers' calls; each may be set once its controller exists.
    void set_path_input(shell::PathPageInput input) { path_input_ = std::move(input); }
    void set_addon_input(shell::AddonPageInput input) { addon_input_ = std::move(input); }

    // PathView
    void show_path_row(std::string_view wowType, const std::string& text, bool valid,
                       bool clear_enabled) override;
    std::optional<std::filesystem::path> choose_folder(const std::string& title) override;
    void show_path_panel() override;
    // AddonView
    void show_version_cell(std::string_view addon, std::string_view wowType,
                           const std::string& text, addons::CellTone tone) override;
    void show_reinstall_button(std::string_view addon, const std::string& text,
                               bool enabled) override;

    // The widgets, for tests and the gallery.
    Entry& path_entry(std::string_view wowType) const;
    Button& choose_button(std::string_view wowType) const;
    Button& clear_button(std::string_view wowType) const;
    TableLabel& version_cell(std::string_view addon, std::string_view wowType) const;
    Button& reinstall_button(std::string_view addon) const;
    Button& refresh_button() const { return *refresh_; }
    wxWindow& table() const { return *table_; }

    // Column minimum widths at scaling 1; only the path column grows.
    static constexpr std::array<int, 6> kColumns = {110, 304, 120, 120, 120, 178};

  private:
    struct Row {
        Entry* entry = nullptr;
        Button* choose = nullptr;
        Button* clear = nullptr;
        std::string text;  // what the controller last showed
        bool valid = false;
    };
    void build_table(wxWindow* parent, wxSizer* into);
    void build_actions(wxWindow* parent, wxSizer* into);
    void on_enter(const std::string& wowType);
    void on_focus(const std::string& wowType, bool gained);

    shell::PathPageInput path_input_;
    shell::AddonPageInput addon_input_;
    Button* refresh_ = nullptr;
    wxWindow* table_ = nullptr;
    std::map<std::string, Row, std::less<>> rows_;
    std::map<std::string, TableLabel*, std::less<>> cells_;  // "<addon>/<wowType>"
    std::map<std::string, Button*, std::less<>> reinstall_;
};

}  // namespace varnel::ui
