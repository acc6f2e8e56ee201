#pragma once
// The program update's progress card: drawn from the update manager's UpdateViewModel (every
// text decided there), 78 % of the view's width with its centre at half the width and 40 % of
// the height, inside the main area less 18 px at the sides, 8 above and 24 below. After a
// failure it shows the two ways on. The status wraps inside the card and the card never leaves
// its own window, so it cannot cover the header. Interface thread only.

#include <functional>

#include <wx/panel.h>

#include "selfupdate/update_view.h"

namespace varnel::ui {

class Button;
class Card;
class Label;
class ProgressBar;

struct UpdateCardActions {
    std::function<void()> retry;  // a new attempt after a failure
    std::function<void()> go_on;  // on to the sign-in without the update
};

class UpdateCard final : public wxPanel, public selfupdate::UpdateView {
  public:
    // Hidden until a model says visible; the card's widgets are made then.
    UpdateCard(wxWindow* parent, UpdateCardActions actions);

    void show_update(const selfupdate::UpdateViewModel& model) override;

    // The status lines shown at most (a longer text ends in "…").
    static constexpr int kMaxStatusLines = 4;

    // For tests: what is drawn now.
    const Label& status_label() const { return *built().status_; }
    const Label& percent_label() const { return *built().percent_; }
    const Label& transfer_label() const { return *built().transfer_; }
    const Label& target_label() const { return *built().target_; }
    double bar_fraction() const;
    Button& retry_button() const { return *built().retry_; }
    Button& go_on_button() const { return *built().go_on_; }
    wxWindow& card() const;
    // Whether the card's widgets exist yet.
    bool has_widgets() const { return card_ != nullptr; }

  private:
    void build();
    // The card with its widgets, made (still hidden, with no model's texts) when not there yet.
    UpdateCard& built() const;
    void place_card();

    UpdateCardActions actions_;
    Card* card_ = nullptr;
    Label* title_ = nullptr;
    Label* subtitle_ = nullptr;
    Label* current_ = nullptr;
    Label* target_ = nullptr;
    Label* status_ = nullptr;
    Label* percent_ = nullptr;
    ProgressBar* bar_ = nullptr;
    Label* transfer_ = nullptr;
    Label* closing_ = nullptr;
    wxPanel* actions_row_ = nullptr;
    Button* retry_ = nullptr;
    Button* go_on_ = nullptr;
    std::string status_text_;
};

}  // namespace varnel::ui
