#pragma once
// `Button`: a rounded push button, normal or primary, with hover and disabled looks. Emits
// wxEVT_BUTTON on a click and calls its command. Interface thread only.

#include <wx/window.h>

#include <functional>
#include <string>

#include "ui/toolkit/options.h"

namespace varnel::ui {

struct ButtonStyle {
    bool primary = false;
    int width = 100;  // at scaling 1; the text widens the button when it needs more
    int height = 32;
    double radius = 8;
    double size = 13;
    bool bold = false;
    bool west = false;  // text anchored west instead of centred
    // Empty values take the normal or primary defaults.
    std::string fill, hover, foreground, border;
    int border_width = -1;
};

class Button : public wxWindow, public Configurable {
  public:
    Button(wxWindow* parent, const wxString& text, ButtonStyle style = {},
           std::function<void()> command = {});

    void configure(Options options);
    Options current_options() const override;
    void set_command(std::function<void()> command) { command_ = std::move(command); }
    // Restyles the button as primary or normal (the default-button rule of dialogs).
    void set_primary(bool primary);
    bool primary() const { return style_.primary; }
    void set_hover_fill(const std::string& hover);

    const wxString& text() const { return text_; }
    bool hovered() const { return hovered_; }
    bool Enable(bool enable = true) override;

    // Runs the command and emits wxEVT_BUTTON, as a click does.
    void invoke();

  protected:
    wxSize DoGetBestClientSize() const override;

  private:
    void on_paint(wxPaintEvent&);
    void set_hovered(bool hovered);

    wxString text_;
    ButtonStyle style_;
    std::function<void()> command_;
    wxColour fill_, hover_, foreground_, border_;
    int border_width_ = 1;
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace varnel::ui
