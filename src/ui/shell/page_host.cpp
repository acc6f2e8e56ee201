#include "ui/shell/page_host.h"

#include <wx/sizer.h>

#include "ui/toolkit/theme.h"

namespace varnel::ui {

PageHost::PageHost(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
    SetBackgroundColour(colour(BG));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    for (shell::PageKey page : shell::kPageOrder) {
        auto* frame = new wxPanel(this, wxID_ANY);
        frame->SetBackgroundColour(colour(BG));
        frame->SetSizer(new wxBoxSizer(wxVERTICAL));
        frame->Hide();
        sizer->Add(frame, 1, wxEXPAND);
        sizer->Hide(frame);
        frames_[page] = frame;
    }
    SetSizer(sizer);
    show(current_);
}

void PageHost::show(shell::PageKey page) {
    for (auto& [key, frame] : frames_) {
        if (key != page) GetSizer()->Hide(frame);
    }
    current_ = page;
    GetSizer()->Show(frames_.at(page));
    frames_.at(page)->Raise();
    Layout();
}

}  // namespace varnel::ui
