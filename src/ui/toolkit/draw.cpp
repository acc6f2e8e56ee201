#include "ui/toolkit/draw.h"

#include <wx/dcmemory.h>
#include <wx/window.h>

#include <algorithm>

namespace varnel::ui {
namespace {

wxMemoryDC& measuring_dc() {
    static wxBitmap bitmap(1, 1);
    static wxMemoryDC dc(bitmap);
    return dc;
}

bool breaks_after(wxUniChar c) {
    const auto code = c.GetValue();
    // Ideographs, kana, hangul and full-width punctuation allow a break after any character.
    return code >= 0x2E80;
}

}  // namespace

wxColour backdrop(const wxWindow* window) {
    for (const wxWindow* w = window ? window->GetParent() : nullptr; w; w = w->GetParent()) {
        if (w->InheritsBackgroundColour() || w->UseBackgroundColour())
            return w->GetBackgroundColour();
        if (w->IsTopLevel()) return w->GetBackgroundColour();
    }
    return window ? window->GetBackgroundColour() : *wxBLACK;
}

void fill_rounded(wxGraphicsContext& gc, double x, double y, double w, double h, double radius,
                  const wxColour& fill, const wxColour& border, double border_width) {
    if (w <= 0 || h <= 0) return;
    radius = std::max(0.0, std::min(radius, std::min(w, h) / 2));
    gc.SetPen(*wxTRANSPARENT_PEN);
    if (border_width > 0 && border.IsOk()) {
        gc.SetBrush(wxBrush(border));
        gc.DrawRoundedRectangle(x, y, w, h, radius);
        x += border_width;
        y += border_width;
        w -= 2 * border_width;
        h -= 2 * border_width;
        radius = std::max(0.0, radius - border_width);
        if (w <= 0 || h <= 0) return;
    }
    if (!fill.IsOk() || fill.Alpha() == 0) return;
    gc.SetBrush(wxBrush(fill));
    gc.DrawRoundedRectangle(x, y, w, h, radius);
}

wxSize text_extent(const wxFont& font, const wxString& text) {
    wxMemoryDC& dc = measuring_dc();
    dc.SetFont(font);
    wxCoord w = 0, h = 0;
    dc.GetMultiLineTextExtent(text.empty() ? wxString(" ") : text, &w, &h);
    if (text.empty()) w = 0;
    return {w, h};
}

int line_height(const wxFont& font) { return text_extent(font, "Ag").y; }

int line_ascent(const wxFont& font) {
    wxMemoryDC& dc = measuring_dc();
    dc.SetFont(font);
    wxCoord w = 0, h = 0, descent = 0;
    dc.GetTextExtent(wxS("Vv0"), &w, &h, &descent);
    return h - descent;
}

std::vector<wxString> wrap_lines(const wxFont& font, const wxString& text, int width) {
    std::vector<wxString> lines;
    wxMemoryDC& dc = measuring_dc();
    dc.SetFont(font);
    wxString rest = text;
    for (;;) {
        const int feed = rest.Find('\n');
        const wxString paragraph = feed == wxNOT_FOUND ? rest : rest.Left(feed);
        if (width <= 0 || paragraph.empty()) {
            lines.push_back(paragraph);
        } else {
            wxString line = paragraph;
            while (!line.empty()) {
                wxArrayInt widths;
                dc.GetPartialTextExtents(line, widths);
                size_t fit = 0;
                while (fit < widths.size() && widths[fit] <= width) ++fit;
                if (fit >= line.length()) {
                    lines.push_back(line);
                    break;
                }
                if (fit == 0) fit = 1;  // a single character wider than the line still goes
                size_t cut = fit;
                // Prefer the last blank or ideographic break inside the part that fits.
                for (size_t i = fit; i > 0; --i) {
                    const wxUniChar c = line[i - 1];
                    if (c == ' ' || c == '\t' || breaks_after(c) ||
                        (i < line.length() && breaks_after(line[i]))) {
                        cut = i;
                        break;
                    }
                }
                wxString head = line.Left(cut);
                head.Trim(true);
                lines.push_back(head);
                line = line.Mid(cut);
                line.Trim(false);
            }
        }
        if (feed == wxNOT_FOUND) break;
        rest = rest.Mid(feed + 1);
    }
    return lines;
}

}  // namespace varnel::ui
