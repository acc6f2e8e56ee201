#include "ui/pages/path_rows.h"

#include <wx/dirdlg.h>
#include <wx/sizer.h>

#include "addons/flavours.h"
#include "addons/path_frame.h"
#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/label.h"

namespace varnel::ui {

PathRows::PathRows(wxWindow* parent, shell::PathPageInput input)
    : Card(parent, std::string(PANEL), std::string(BORDER), 1, 8), input_(std::move(input)) {
    heading(this, u8("游戏路径"));
    auto* grid = new wxFlexGridSizer(4, scaled(6), scaled(8));
    grid->AddGrowableCol(1, 1);
    ButtonStyle small;
    small.width = 90;
    for (std::string_view flavour : addons::kFlavours) {
        const std::string key(flavour);
        grid->Add(text_label(this, std::string(addons::display_name(flavour)), FG), 0,
                  wxALIGN_CENTER_VERTICAL);
        Row row;
        row.path = text_label(this, addons::PathFrame::not_set_text(flavour), MUTED);
        grid->Add(row.path, 1, wxALIGN_CENTER_VERTICAL | wxEXPAND);
        grid->Add(new Button(this, u8("选择目录"), small,
                             [this, key] {
                                 if (input_.choose_folder) input_.choose_folder(key);
                             }),
                  0, wxALIGN_CENTER_VERTICAL);
        row.clear = new Button(this, u8("清除路径"), small, [this, key] {
            if (input_.clear_path) input_.clear_path(key);
        });
        grid->Add(row.clear, 0, wxALIGN_CENTER_VERTICAL);
        rows_[key] = row;
    }
    GetSizer()->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, scaled(16));
}

void PathRows::show_path_row(std::string_view wowType, const std::string& text, bool valid,
                             bool clear_enabled) {
    auto it = rows_.find(wowType);
    if (it == rows_.end()) return;
    Options look;
    look.text = u8(text);
    look.foreground = std::string(valid ? FG : MUTED);
    it->second.path->configure(look);
    it->second.clear->Enable(clear_enabled);
    Layout();
}

std::optional<std::filesystem::path> PathRows::choose_folder(const std::string& title) {
    wxDirDialog dialog(wxGetTopLevelParent(this), u8(title), wxString(),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return std::nullopt;
    return std::filesystem::path(dialog.GetPath().utf8_string());
}

Label* PathRows::path_label(std::string_view wowType) const {
    auto it = rows_.find(wowType);
    return it == rows_.end() ? nullptr : it->second.path;
}

}  // namespace varnel::ui
