#include "ui/pages/help_page.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "ui/pages/page_parts.h"
#include "ui/toolkit/button.h"

namespace varnel::ui {

namespace {

// A 1-pixel line in the border colour across its sizer.
wxWindow* rule(wxWindow* parent) {
    auto* line = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 1));
    line->SetBackgroundColour(colour(BORDER));
    line->SetMinSize(wxSize(-1, 1));
    return line;
}

}  // namespace

HelpPage::HelpPage(wxWindow* parent, shell::HelpPage content, std::function<void()> fit)
    : wxPanel(parent, wxID_ANY), content_(std::move(content)), fit_(std::move(fit)) {
    SetBackgroundColour(colour(BG));
    SetSizer(new wxBoxSizer(wxVERTICAL));
    heading(this, u8(content_.heading), u8(content_.subtitle));

    const PagePanel questions = page_panel(this, content_.questions_heading, 6, 6);
    for (std::size_t i = 0; i < content_.questions.size(); ++i) {
        const shell::HelpQuestion& q = content_.questions[i];
        ButtonStyle west;
        west.west = true;
        west.width = 0;
        auto* button = new Button(questions.card, u8(q.question + "  ▾"), west, [this, i] {
            if (content_.on_question) content_.on_question(i);
        });
        LabelStyle answer_style;
        answer_style.foreground = std::string(MUTED);
        answer_style.wrap = 850;
        auto* answer = new Label(questions.card, u8(q.answer), answer_style);
        questions.rows->AddSpacer(scaled(4));
        questions.rows->Add(button, 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
        questions.rows->AddSpacer(scaled(4));
        // Shown below its button, 10 px at the sides and 8 px above and below.
        auto* answer_box = new wxBoxSizer(wxVERTICAL);
        answer_box->AddSpacer(scaled(8));
        answer_box->Add(answer, 0, wxLEFT | wxRIGHT, scaled(16 + 10));
        answer_box->AddSpacer(scaled(8));
        wxSizerItem* place = questions.rows->Add(answer_box, 0, wxEXPAND);
        place->Show(false);
        questions_.push_back({button, answer, place});
    }
    questions.card->GetSizer()->AddSpacer(scaled(8));

    const PagePanel support = page_panel(this, content_.support_heading, 10, 10);
    auto* links = new wxBoxSizer(wxHORIZONTAL);
    ButtonStyle link_style;
    link_style.width = 125;
    for (const shell::HelpLink& link : content_.links) {
        if (!links_.empty()) links->AddSpacer(scaled(8));
        auto* button = new Button(support.card, u8(link.label), link_style, link.action);
        links->Add(button);
        links_.push_back(button);
    }
    support.rows->Add(links, 0, wxLEFT | wxRIGHT | wxBOTTOM, scaled(16));
    support.rows->Add(rule(support.card), 0, wxEXPAND | wxLEFT | wxRIGHT, scaled(16));
    support.rows->AddSpacer(scaled(12));
    support.rows->Add(text_label(support.card, content_.group_title, FG, 15, true), 0,
                      wxLEFT | wxRIGHT, scaled(16));
    support.rows->AddSpacer(scaled(4));
    auto* contact_row = new wxBoxSizer(wxHORIZONTAL);
    contact_ = text_label(support.card, "", MUTED);
    ButtonStyle copy_style;
    copy_style.width = 90;
    copy_ = new Button(support.card, u8(content_.copy_button), copy_style, content_.on_copy);
    copy_->Hide();
    contact_row->Add(contact_, 0, wxALIGN_CENTER_VERTICAL);
    contact_row->Add(copy_, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, scaled(12));
    support.rows->Add(contact_row, 0, wxLEFT | wxRIGHT, scaled(16));
    support.rows->AddSpacer(scaled(16));
}

void HelpPage::set_question(std::size_t index, std::string_view button_text, bool answer_shown) {
    if (index >= questions_.size()) return;
    Question& q = questions_[index];
    Options text;
    text.text = u8(button_text);
    q.button->configure(text);
    q.answer_place->Show(answer_shown);
    Layout();
    if (fit_) fit_();
}

void HelpPage::show_support_contact(std::string_view text) {
    Options look;
    look.text = u8(text);
    contact_->configure(look);
    copy_->Show();
    Layout();
}

bool HelpPage::put_on_clipboard(std::string_view text) { return put_text_on_clipboard(text); }

bool put_text_on_clipboard(std::string_view text) {
    wxClipboardLocker lock;
    if (!lock) return false;
    wxTheClipboard->Clear();
    const bool put = wxTheClipboard->SetData(new wxTextDataObject(u8(text)));
    // Keep the text after the program ends.
    if (put) wxTheClipboard->Flush();
    return put;
}

Button* HelpPage::question_button(std::size_t index) const {
    return index < questions_.size() ? questions_[index].button : nullptr;
}

Label* HelpPage::answer(std::size_t index) const {
    return index < questions_.size() ? questions_[index].answer : nullptr;
}

}  // namespace varnel::ui
