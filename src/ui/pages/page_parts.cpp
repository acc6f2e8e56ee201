#include "ui/pages/page_parts.h"

namespace varnel::ui {

PagePanel page_panel(wxWindow* page, const std::string& heading_text, int above, int below) {
    PagePanel made;
    made.card = panel(page);
    heading(made.card, u8(heading_text));
    made.rows = new wxBoxSizer(wxVERTICAL);
    made.card->GetSizer()->Add(made.rows, 0, wxEXPAND);
    page->GetSizer()->Add(made.card, 0, wxEXPAND | wxTOP, scaled(above));
    page->GetSizer()->AddSpacer(scaled(below));
    return made;
}

Label* text_label(wxWindow* parent, const std::string& text, std::string_view colour, double size,
                  bool bold) {
    LabelStyle style;
    style.foreground = std::string(colour);
    style.size = size;
    style.bold = bold;
    return new Label(parent, u8(text), style);
}

}  // namespace varnel::ui
