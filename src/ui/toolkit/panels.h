#pragma once
// Frames: `Card` (a rounded, bordered surface), `RoundedPanel` (outline plus inner content,
// clipped round), and the factories `panel` and `heading`. Interface thread only.

#include <wx/panel.h>

#include <memory>
#include <string>

#include "ui/toolkit/theme.h"

namespace varnel::ui {

class Label;
class RoundedClip;

// A panel that paints itself as a rounded rectangle; the corners show the parent's background.
// Its own background colour is the fill, so children drawn by this toolkit blend into it.
class Card : public wxPanel {
  public:
    Card(wxWindow* parent, std::string fill = std::string(PANEL), std::string border = {},
         int border_width = 0, double radius = 8);

    void set_fill(const std::string& fill);
    void set_border(const std::string& border, int width);
    // For a card laid 1 pixel inside a rounded outline: its corners repeat that outline (and what
    // lies behind it), since a child window is rectangular and covers the outline's corners.
    void set_outline_behind(const wxColour& outline, double outline_radius);
    const wxColour& fill() const { return fill_; }
    double radius() const { return radius_; }

  private:
    void on_paint(wxPaintEvent&);

    wxColour fill_, border_;
    int border_width_;
    double radius_;
    wxColour outline_behind_;
    double outline_radius_ = 0;
};

// An outline in the border colour holding `content()` in the fill colour, 1 pixel inside.
// Children go into content(); a RoundedClip of the radius keeps both round.
class RoundedPanel : public Card {
  public:
    RoundedPanel(wxWindow* parent, std::string fill = std::string(PANEL),
                 std::string border = std::string(BORDER), double radius = 8);
    ~RoundedPanel() override;
    Card* content() const { return content_; }

  private:
    Card* content_;
    std::unique_ptr<RoundedClip> clip_;
};

// The standard card of every page: fill PANEL, a 1-pixel BORDER outline, radius 8.
Card* panel(wxWindow* parent);

struct Heading {
    Label* title = nullptr;
    Label* subtitle = nullptr;  // null without a subtitle
};
// Adds to the parent's vertical sizer (created when missing) a title in FONT 20 bold, 16 px from
// the left, 12 above and 4 below, and an optional muted subtitle in FONT 12, 12 px below.
Heading heading(wxWindow* parent, const wxString& text, const wxString& subtitle = {});

}  // namespace varnel::ui
