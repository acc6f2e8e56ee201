#pragma once
// The few window services that differ per system. CMake builds native_gtk.cpp or
// native_msw.cpp; callers never test the system themselves. Interface thread only.

#include <wx/font.h>
#include <wx/string.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class wxTopLevelWindow;
class wxWindow;

namespace varnel::ui::native {

// The theme's font family: on GTK the program's own font first when it was added
// (add_program_fonts), with the system's full face behind it for every other character.
wxString default_font_family();

// Adds the program's own fonts, the *.otf files in `folder`, to the system's font set. On GTK
// they are the system face cut down to the characters of the program's texts: its labels then
// never open the 19 MB system face (which the font libraries map twice and fault in 64 KiB at a
// time). Works on a thread of its own, which begin_font_setup waits for; call it before the
// toolkit starts. Nothing changes when the folder holds no font. Windows has its system font.
//
// `first_texts` are what the first window shows in the program's font from its first picture
// on. The thread lays them out in a font map of its own, which begin_font_setup hands to the
// toolkit: the window then finds their fonts loaded, instead of loading them itself before it
// can be shown.
struct TextSample {
    std::string text;  // UTF-8
    int pixels = 0;    // pixel_font's size at 96 dots per inch
    bool bold = false;
};
void add_program_fonts(const std::filesystem::path& folder,
                       std::vector<TextSample> first_texts = {});

// Starts the system's font set-up now, ahead of the first window: on GTK it waits for
// add_program_fonts' thread and makes that thread's font map the calling thread's own, or else
// makes the default one, whose font map reads the fontconfig configuration on a thread of its
// own, done by the time the first text is measured instead of holding up the first window.
// Call it once the toolkit has started, before anything lays out text.
void begin_font_setup();

// A font of `face` whose em square is `pixels` device pixels high: the size a CJK character
// fills, the way the sizes of this toolkit are meant. (wxWidgets' own pixel sizes on GTK fit
// the whole line height, ascent and descent, into the pixels instead.)
wxFont pixel_font(const wxString& face, int pixels, bool bold);

// Sets the font of a native text field and lays its text out in that font from now on. (A GTK
// entry lays text out with the font of its last style pass, and the font set here reaches it
// only at the next one: text given before that would be laid out in the desktop's default font
// and its fallback fonts opened for it.)
void set_field_font(wxWindow* field, const wxFont& font);

// Marks a top-level window borderless before it is first shown.
void configure_borderless_root(wxTopLevelWindow* window);

// Keeps a borderless window an ordinary application window (task-bar button, minimise and
// restore from there). On Windows it hooks the window procedure so the system caption and
// frame are never drawn; elsewhere an undecorated window already behaves that way.
class NativeClientFrame {
  public:
    virtual ~NativeClientFrame() = default;
    // Hooks the window's current native handle (again when the handle changed).
    virtual void attach() = 0;
    // Removes the hook when asked; the frame does nothing afterwards.
    virtual void close(bool detach = true) = 0;
};
std::unique_ptr<NativeClientFrame> make_client_frame(wxTopLevelWindow* window);

// Window styles of an application window: returns whether anything had to change.
bool apply_application_styles(wxTopLevelWindow* window);

// Clips `window` to a rounded rectangle of w x h device pixels and radius r. Top-level windows
// get a window shape on every system; child windows only where the system supports child
// regions (elsewhere they round themselves while painting). Returns false when it failed.
bool set_round_region(wxWindow* window, int width, int height, int radius);

void minimize(wxTopLevelWindow* window);
// Brings the window to the front and into the foreground, also while another program holds it.
void bring_to_foreground(wxTopLevelWindow* window);

}  // namespace varnel::ui::native
