#pragma once
// The help page: a heading, the questions panel (each question a full-width button whose
// answer shows below it), and the support panel with its link buttons and the support
// contact with its copy button. What it shows and what the buttons do is decided by the menu
// controller. Interface thread only.

#include <vector>

#include <wx/panel.h>
#include <wx/sizer.h>

#include "shell/help_view.h"

namespace varnel::ui {

class Button;
class Label;

// Empties the clipboard and puts `text` on it, kept after the program ends; false when the
// clipboard cannot be written.
bool put_text_on_clipboard(std::string_view text);

class HelpPage final : public wxPanel, public shell::HelpView {
  public:
    // `fit` keeps the window at its fixed size after an answer opens or closes.
    HelpPage(wxWindow* parent, shell::HelpPage content, std::function<void()> fit);

    void set_question(std::size_t index, std::string_view button_text, bool answer_shown) override;
    void show_support_contact(std::string_view text) override;
    bool put_on_clipboard(std::string_view text) override;

    Button* question_button(std::size_t index) const;
    Label* answer(std::size_t index) const;
    const std::vector<Button*>& link_buttons() const { return links_; }
    Label* support_contact() const { return contact_; }
    Button* copy_button() const { return copy_; }

  private:
    struct Question {
        Button* button = nullptr;
        Label* answer = nullptr;
        wxSizerItem* answer_place = nullptr;
    };
    shell::HelpPage content_;
    std::function<void()> fit_;
    std::vector<Question> questions_;
    std::vector<Button*> links_;
    Label* contact_ = nullptr;
    Button* copy_ = nullptr;
};

}  // namespace varnel::ui
