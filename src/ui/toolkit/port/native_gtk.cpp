// Window services on GTK (X11): undecorated top-level windows, shapes through wxWidgets.
#if defined(_WIN32)
#error "native_gtk.cpp is the GTK port; Windows builds native_msw.cpp"
#endif

#include <fontconfig/fontconfig.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>
#include <wx/dcclient.h>
#include <wx/fontutil.h>
#include <wx/graphics.h>
#include <wx/nonownedwnd.h>
#include <wx/toplevel.h>

#include <atomic>
#include <cmath>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "ui/toolkit/native.h"

namespace varnel::ui::native {
namespace {

// wxWidgets outlines a path-shaped window with a grey line when it paints; this handler, bound
// after the shape, paints the window's own background over it.
void paint_background(wxPaintEvent& event) {
    auto* window = static_cast<wxWindow*>(event.GetEventObject());
    wxPaintDC dc(window);
    dc.SetBackground(wxBrush(window->GetBackgroundColour()));
    dc.Clear();
}

class NoClientFrame final : public NativeClientFrame {
  public:
    void attach() override {}
    void close(bool) override {}
};

// The program's own font (built from the system face by cmake/subset_font.py) and the system
// face it was cut from.
constexpr const char* kProgramFamily = "Varnel UI Sans";
constexpr const char* kSystemFamily = "Noto Sans CJK SC";

// The family list the program's texts are set in once its own font is added.
std::string program_families() { return std::string(kProgramFamily) + "," + kSystemFamily; }

struct ProgramFonts {
    std::thread loader;
    std::atomic<bool> added{false};
    // The loader's font map, which begin_font_setup makes the interface thread's own.
    PangoFontMap* prepared = nullptr;

    ~ProgramFonts() {
        if (loader.joinable()) loader.join();
        if (prepared) g_object_unref(prepared);
    }
};

ProgramFonts& program_fonts() {
    static ProgramFonts fonts;
    return fonts;
}

// A new font map that has laid `texts` out in the program's font the way wxWidgets measures
// text (a layout on a cairo context of an image surface, the font given in points at 96 dots
// per inch, as pixel_font gives it). What it keeps is what the texts' fonts cost the first time:
// fontconfig's substitution and sort for each font, the fonts' metrics (which Pango works out by
// laying out a sample sentence) and the glyphs' measures. Measuring again with other inputs only
// misses these caches.
PangoFontMap* prepared_font_map(const std::vector<TextSample>& texts, PangoLanguage* language) {
    PangoFontMap* map = pango_cairo_font_map_new();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoContext* context = pango_font_map_create_context(map);
    pango_context_set_language(context, language);
    pango_cairo_update_context(cr, context);
    PangoLayout* layout = pango_layout_new(context);
    const std::string family = program_families();
    for (const TextSample& sample : texts) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, family.c_str());
        pango_font_description_set_weight(font,
                                          sample.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_size(
            font, static_cast<int>(std::lround(sample.pixels * 72.0 / 96.0 * PANGO_SCALE)));
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, sample.text.c_str(), -1);
        int width = 0, height = 0;
        pango_layout_get_pixel_size(layout, &width, &height);
    }
    g_object_unref(layout);
    g_object_unref(context);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return map;
}

}  // namespace

wxString default_font_family() {
    if (!program_fonts().added) return kSystemFamily;
    return wxString::FromUTF8(program_families());
}

void add_program_fonts(const std::filesystem::path& folder, std::vector<TextSample> first_texts) {
    ProgramFonts& fonts = program_fonts();
    if (fonts.loader.joinable() || fonts.added) return;
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".otf") files.push_back(entry.path());
    }
    if (files.empty()) return;
    // The language of every layout, which Pango takes from the locale once for the process: here,
    // while nothing changes the locale. (The toolkit's start switches it to the user's for a
    // moment, which the thread below would otherwise race.)
    PangoLanguage* language = pango_language_get_default();
    // Loading fontconfig's configuration is what the font map would otherwise start on its own
    // thread later; here it overlaps the toolkit's start. The font map lists the fonts once, at
    // its first query, so the application fonts must be in before that.
    fonts.loader =
        std::thread([files = std::move(files), texts = std::move(first_texts), language, &fonts] {
            if (!FcInit()) return;
            bool added = false;
            for (const auto& file : files) {
                added |= FcConfigAppFontAddFile(
                             nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
            }
            fonts.added = added;
            if (added && !texts.empty()) fonts.prepared = prepared_font_map(texts, language);
        });
}

void begin_font_setup() {
    ProgramFonts& fonts = program_fonts();
    if (fonts.loader.joinable()) fonts.loader.join();
    // The loader is done with its font map: from here on it is this thread's, the one GTK and
    // wxWidgets lay text out with. Otherwise the default one is made now, which starts
    // fontconfig.
    if (fonts.prepared) {
        pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(fonts.prepared));
        g_object_unref(fonts.prepared);
        fonts.prepared = nullptr;
    }
    pango_cairo_font_map_get_default();
}

wxFont pixel_font(const wxString& face, int pixels, bool bold) {
    // Pango lays text out at the screen's font resolution (96 unless the desktop says otherwise).
    double resolution = gdk_screen_get_resolution(gdk_screen_get_default());
    if (resolution <= 0) resolution = 96;
    wxFontInfo info(pixels * 72.0 / resolution);
    info.FaceName(face);
    if (bold) info.Bold();
    return wxFont(info);
}

void set_field_font(wxWindow* field, const wxFont& font) {
    field->SetFont(font);
    GtkWidget* widget = field->GetHandle();
    if (!widget || !font.IsOk()) return;
    pango_context_set_font_description(gtk_widget_get_pango_context(widget),
                                       font.GetNativeFontInfo()->description);
}

void configure_borderless_root(wxTopLevelWindow*) {
    // wxBORDER_NONE already makes the window undecorated; the window manager keeps its
    // task-bar entry, minimising and restoring (unlike override-redirect, which loses them).
}

std::unique_ptr<NativeClientFrame> make_client_frame(wxTopLevelWindow*) {
    return std::make_unique<NoClientFrame>();
}

bool apply_application_styles(wxTopLevelWindow* window) {
    // An undecorated wxWidgets window also tells the window manager it offers no functions, and
    // a window manager then refuses to minimise it. Move, minimise and close are what an
    // application window offers; set them once per native window.
    GtkWidget* widget = window->GetHandle();
    GdkWindow* native = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!native) return false;
    static const char* const kMarker = "varnel-application-functions";
    if (g_object_get_data(G_OBJECT(native), kMarker)) return false;
    gdk_window_set_functions(
        native, static_cast<GdkWMFunction>(GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_CLOSE));
    g_object_set_data(G_OBJECT(native), kMarker, GINT_TO_POINTER(1));
    return true;
}

bool set_round_region(wxWindow* window, int width, int height, int radius) {
    auto* top = dynamic_cast<wxNonOwnedWindow*>(window);
    if (!top) return true;  // child windows round themselves while painting
    // A region shape built from rectangles is ignored by GTK 3 here; the path form works.
    wxGraphicsRenderer* renderer = wxGraphicsRenderer::GetDefaultRenderer();
    if (!renderer) return false;
    wxGraphicsPath path = renderer->CreatePath();
    path.AddRoundedRectangle(0, 0, width, height, radius);
    if (!top->SetShape(path)) return false;
    top->Unbind(wxEVT_PAINT, &paint_background);
    top->Bind(wxEVT_PAINT, &paint_background);
    top->Refresh();
    return true;
}

void minimize(wxTopLevelWindow* window) { window->Iconize(true); }

void bring_to_foreground(wxTopLevelWindow* window) {
    window->Raise();
    // A window manager that prevents focus stealing leaves a raised window unfocused, and its
    // click-to-focus grab then swallows the player's first click. Presenting the window with the
    // X server's current time counts as the user's own request.
    GtkWidget* widget = window->GetHandle();
    GdkWindow* native = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!native || !GDK_IS_X11_WINDOW(native)) return;
    gtk_window_present_with_time(GTK_WINDOW(widget), gdk_x11_get_server_time(native));
}

}  // namespace varnel::ui::native
