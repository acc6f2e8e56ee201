#include "ui/update/update_card.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/graphics.h>
#include <wx/sizer.h>

#include "ui/toolkit/button.h"
#include "ui/toolkit/draw.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/panels.h"
#include "ui/toolkit/theme.h"

namespace varnel::ui {

// The rounded bar: the accent fill over the border colour, 10 px high.
class ProgressBar final : public wxWindow {
  public:
    explicit ProgressBar(wxWindow* parent) : wxWindow(parent, wxID_ANY) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        SetMinSize(wxSize(-1, scaled(10)));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) { paint(); });
        Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
            Refresh();
            e.Skip();
        });
    }
    void set_fraction(double f) {
        f = std::clamp(f, 0.0, 1.0);
        if (f == fraction_) return;
        fraction_ = f;
        Refresh();
    }
    double fraction() const { return fraction_; }

  private:
    void paint() {
        wxAutoBufferedPaintDC dc(this);
        dc.SetBackground(wxBrush(backdrop(this)));
        dc.Clear();
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
        if (!gc) return;
        const wxSize size = GetClientSize();
        const double h = size.y, r = h / 2;
        fill_rounded(*gc, 0, 0, size.x, h, r, colour(BORDER));
        const double w = size.x * fraction_;
        // Below one bar height the fill is a dot that grows; it never pokes out of the track.
        if (w > 0) fill_rounded(*gc, 0, 0, std::max(w, h), h, r, colour(ACCENT));
    }
    double fraction_ = 0.0;
};

namespace {

LabelStyle style(double size, std::string_view fg, bool bold = false, int wrap = 0) {
    LabelStyle s;
    s.size = size;
    s.foreground = std::string(fg);
    s.bold = bold;
    s.wrap = wrap;
    return s;
}

}  // namespace

UpdateCard::UpdateCard(wxWindow* parent, UpdateCardActions actions)
    : wxPanel(parent, wxID_ANY), actions_(std::move(actions)) {
    SetBackgroundColour(colour(BG));
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        if (card_) place_card();
        e.Skip();
    });
    Hide();
}

void UpdateCard::build() {
    card_ = new Card(this, std::string(PANEL), std::string(BORDER), 1, 8);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const int pad = scaled(28);

    title_ = new Label(card_, u8("软件更新"), style(26, FG, true));
    subtitle_ = new Label(card_, u8("正在为你更新 VarnelUpdater"), style(13, MUTED));
    sizer->Add(title_, 0, wxLEFT | wxRIGHT | wxTOP, pad);
    sizer->AddSpacer(scaled(6));
    sizer->Add(subtitle_, 0, wxLEFT | wxRIGHT, pad);

    auto* versions = new wxBoxSizer(wxHORIZONTAL);
    current_ = new Label(card_, wxString(), style(13, MUTED));
    target_ = new Label(card_, wxString(), style(13, ACCENT));
    versions->Add(current_, 0, wxALIGN_CENTER_VERTICAL);
    versions->AddStretchSpacer();
    versions->Add(target_, 0, wxALIGN_CENTER_VERTICAL);
    sizer->AddSpacer(scaled(18));
    sizer->Add(versions, 0, wxEXPAND | wxLEFT | wxRIGHT, pad);

    auto* divider = new wxPanel(card_, wxID_ANY, wxDefaultPosition, wxSize(-1, 1));
    divider->SetBackgroundColour(colour(BORDER));
    divider->SetMinSize(wxSize(-1, 1));
    sizer->AddSpacer(scaled(14));
    sizer->Add(divider, 0, wxEXPAND | wxLEFT | wxRIGHT, pad);

    auto* progress_row = new wxBoxSizer(wxHORIZONTAL);
    status_ = new Label(card_, wxString(), style(16, FG, false, 500));
    percent_ = new Label(card_, u8("0%"), style(28, ACCENT, true));
    progress_row->Add(status_, 1, wxALIGN_CENTER_VERTICAL | wxRIGHT, scaled(16));
    progress_row->Add(percent_, 0, wxALIGN_CENTER_VERTICAL);
    sizer->AddSpacer(scaled(16));
    sizer->Add(progress_row, 0, wxEXPAND | wxLEFT | wxRIGHT, pad);

    bar_ = new ProgressBar(card_);
    sizer->AddSpacer(scaled(12));
    sizer->Add(bar_, 0, wxEXPAND | wxLEFT | wxRIGHT, pad);

    transfer_ = new Label(card_, wxString(), style(13, MUTED));
    closing_ = new Label(card_, wxString(), style(12, MUTED, false, 640));
    sizer->AddSpacer(scaled(10));
    sizer->Add(transfer_, 0, wxLEFT | wxRIGHT, pad);
    sizer->AddSpacer(scaled(14));
    sizer->Add(closing_, 0, wxLEFT | wxRIGHT, pad);

    actions_row_ = new wxPanel(card_);
    actions_row_->SetBackgroundColour(colour(PANEL));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    ButtonStyle primary;
    primary.primary = true;
    primary.width = 120;
    ButtonStyle plain;
    plain.width = 120;
    retry_ = new Button(actions_row_, wxString(), primary, [this] {
        if (actions_.retry) actions_.retry();
    });
    go_on_ = new Button(actions_row_, wxString(), plain, [this] {
        if (actions_.go_on) actions_.go_on();
    });
    row->AddStretchSpacer();
    row->Add(go_on_, 0, wxRIGHT, scaled(8));
    row->Add(retry_, 0);
    actions_row_->SetSizer(row);
    sizer->AddSpacer(scaled(16));
    sizer->Add(actions_row_, 0, wxEXPAND | wxLEFT | wxRIGHT, pad);
    sizer->AddSpacer(pad);
    card_->SetSizer(sizer);
    actions_row_->Hide();
}

UpdateCard& UpdateCard::built() const {
    auto& self = const_cast<UpdateCard&>(*this);
    if (!card_) {
        self.build();
        // A hidden card with the texts of no model at all.
        selfupdate::UpdateViewModel none("");
        self.show_update(none);
    }
    return self;
}

wxWindow& UpdateCard::card() const { return *built().card_; }
double UpdateCard::bar_fraction() const { return built().bar_->fraction(); }

namespace {

template <typename W>
void set_text(W& widget, const std::string& text) {
    Options o;
    o.text = u8(text);
    widget.configure(changed_options(widget, o));
}

}  // namespace

void UpdateCard::show_update(const selfupdate::UpdateViewModel& model) {
    // Most starts never show the card: its widgets are made with the first model that does.
    if (!card_) {
        if (!model.visible) return;
        build();
    }
    const bool relayout_needed =
        status_text_ != model.status || model.failed != actions_row_->IsShown();
    set_text(*title_, model.title);
    set_text(*subtitle_, model.subtitle);
    set_text(*current_, model.current_line);
    set_text(*target_, model.target_line);
    if (status_text_ != model.status) {
        status_text_ = model.status;
        // Wrapped at the card's width for the status, and cut after a few lines: an error text
        // of any length keeps the card inside the window.
        auto lines = wrap_lines(font(16), u8(model.status), scaled(500));
        if (lines.size() > static_cast<std::size_t>(kMaxStatusLines)) {
            lines.resize(kMaxStatusLines);
            wxString& last = lines.back();
            while (!last.empty() && text_extent(font(16), last + u8("…")).x > scaled(500))
                last.RemoveLast();
            last += u8("…");
        }
        wxString shown;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) shown += '\n';
            shown += lines[i];
        }
        Options o;
        o.text = shown;
        status_->configure(changed_options(*status_, o));
    }
    set_text(*percent_, model.percent_text);
    bar_->set_fraction(model.fraction);
    set_text(*transfer_, model.transfer);
    set_text(*closing_, model.closing);
    set_text(*retry_, model.retry_button);
    set_text(*go_on_, model.go_on_button);
    actions_row_->Show(model.failed);
    if (model.visible != IsShown()) {
        Show(model.visible);
        if (GetParent()) GetParent()->Layout();
    }
    if (relayout_needed || model.visible) place_card();
}

void UpdateCard::place_card() {
    const wxSize size = GetClientSize();
    const wxRect inner(scaled(18), scaled(8), std::max(0, size.x - scaled(36)),
                       std::max(0, size.y - scaled(8) - scaled(24)));
    const int width = static_cast<int>(inner.width * 0.78);
    card_->GetSizer()->SetDimension(0, 0, width, 1);
    const int height = card_->GetSizer()->CalcMin().y;
    int y = inner.y + static_cast<int>(inner.height * 0.4) - height / 2;
    y = std::max(inner.y, std::min(y, inner.GetBottom() + 1 - height));
    y = std::max(inner.y, y);
    const int x = inner.x + inner.width / 2 - width / 2;
    card_->SetSize(x, y, width, height);
    card_->Layout();
    card_->Refresh();
}

}  // namespace varnel::ui
