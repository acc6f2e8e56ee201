#include "ui/shell/deferred_pages.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "ui/pages/help_page.h"
#include "ui/pages/settings_page.h"

namespace varnel::ui {

DeferredSettings::DeferredSettings(shell::SettingsPage content) : content_(std::move(content)) {}

void DeferredSettings::set_switch(shell::SwitchKey key, bool on) {
    if (page_) {
        page_->set_switch(key, on);
        return;
    }
    for (auto& group : content_.groups)
        for (auto& row : group.rows)
            if (row.key == key) row.on = on;
}

SettingsPage& DeferredSettings::build(wxPanel* frame) {
    if (!page_) {
        page_ = new SettingsPage(frame, content_);
        frame->GetSizer()->Add(page_, 1, wxEXPAND);
        frame->Layout();
    }
    return *page_;
}

DeferredHelp::DeferredHelp(shell::HelpPage content, std::function<void()> fit)
    : content_(std::move(content)), fit_(std::move(fit)) {}

void DeferredHelp::set_question(std::size_t index, std::string_view button_text,
                                bool answer_shown) {
    if (page_) {
        page_->set_question(index, button_text, answer_shown);
        return;
    }
    if (index < content_.questions.size())
        questions_[index] = {std::string(button_text), answer_shown};
}

void DeferredHelp::show_support_contact(std::string_view text) {
    if (page_) {
        page_->show_support_contact(text);
        return;
    }
    contact_ = std::string(text);
}

bool DeferredHelp::put_on_clipboard(std::string_view text) { return put_text_on_clipboard(text); }

HelpPage& DeferredHelp::build(wxPanel* frame) {
    if (!page_) {
        page_ = new HelpPage(frame, content_, fit_);
        frame->GetSizer()->Add(page_, 1, wxEXPAND);
        frame->Layout();
        for (const auto& [index, state] : questions_)
            page_->set_question(index, state.button_text, state.answer_shown);
        if (contact_) page_->show_support_contact(*contact_);
    }
    return *page_;
}

}  // namespace varnel::ui
