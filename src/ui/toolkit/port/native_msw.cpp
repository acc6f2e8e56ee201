// Window services on Windows: a borderless window that keeps its task-bar button, minimises and
// restores from there and takes the foreground, plus rounded window regions.
#if !defined(_WIN32)
#error "native_msw.cpp is the Windows port; other systems build native_gtk.cpp"
#endif

#include <wx/toplevel.h>
#include <wx/window.h>

#include <wx/msw/wrapwin.h>  // windows.h the way wxWidgets wants it

#include <map>

#include "ui/toolkit/native.h"

namespace varnel::ui::native {
namespace {

HWND handle_of(wxWindow* window) { return window ? static_cast<HWND>(window->GetHWND()) : nullptr; }

const wchar_t kBorderlessProperty[] = L"VarnelBorderless";

// Adds the layered style at full opacity once, so the window paints without flicker.
void enable_buffered_window(HWND h) {
    const LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    if (ex & WS_EX_LAYERED) return;
    SetWindowLongPtrW(h, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    SetLayeredWindowAttributes(h, 0, 255, LWA_ALPHA);
}

// The window procedure hook: the whole window is client area, no frame or caption is painted
// although the caption style is set (it gives the task-bar minimise and restore).
class MswClientFrame final : public NativeClientFrame {
  public:
    explicit MswClientFrame(wxTopLevelWindow* window) : window_(window) {
        window_->Bind(wxEVT_DESTROY, &MswClientFrame::on_destroy, this);
        bound_ = true;
    }
    ~MswClientFrame() override { close(true); }

    void attach() override {
        if (closed_) return;
        HWND h = handle_of(window_);
        if (!h || h == hooked_) return;
        detach_hook();
        const auto old = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&window_proc)));
        if (!old) return;
        previous()[h] = old;
        hooked_ = h;
    }

    void close(bool detach) override {
        if (closed_) return;
        closed_ = true;
        if (detach) detach_hook();
        if (bound_ && window_) window_->Unbind(wxEVT_DESTROY, &MswClientFrame::on_destroy, this);
        bound_ = false;
    }

  private:
    static std::map<HWND, WNDPROC>& previous() {
        static std::map<HWND, WNDPROC> procs;
        return procs;
    }

    static LRESULT CALLBACK window_proc(HWND h, UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
            case WM_NCCALCSIZE:
                return 0;
            case WM_NCPAINT:
                return 0;
            case WM_NCACTIVATE:
                return 1;
            default:
                break;
        }
        auto found = previous().find(h);
        if (found == previous().end()) return DefWindowProcW(h, message, wparam, lparam);
        const WNDPROC old = found->second;
        if (message == WM_NCDESTROY) previous().erase(found);
        return CallWindowProcW(old, h, message, wparam, lparam);
    }

    void detach_hook() {
        if (!hooked_) return;
        auto found = previous().find(hooked_);
        if (found != previous().end()) {
            if (IsWindow(hooked_))
                SetWindowLongPtrW(hooked_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(found->second));
            previous().erase(found);
        }
        hooked_ = nullptr;
    }

    void on_destroy(wxWindowDestroyEvent& event) {
        event.Skip();
        if (event.GetEventObject() != window_) return;
        // The window is going: forget it without touching it.
        bound_ = false;
        window_ = nullptr;
        hooked_ = nullptr;
    }

    wxTopLevelWindow* window_;
    HWND hooked_ = nullptr;
    bool bound_ = false;
    bool closed_ = false;
};

}  // namespace

wxString default_font_family() { return "Microsoft YaHei"; }

void add_program_fonts(const std::filesystem::path&, std::vector<TextSample>) {}

void begin_font_setup() {}

wxFont pixel_font(const wxString& face, int pixels, bool bold) {
    // A pixel size becomes a negative LOGFONT height: the character height without leading.
    wxFontInfo info(wxSize(0, pixels));
    info.FaceName(face);
    if (bold) info.Bold();
    return wxFont(info);
}

void set_field_font(wxWindow* field, const wxFont& font) { field->SetFont(font); }

void configure_borderless_root(wxTopLevelWindow* window) {
    if (HWND h = handle_of(window))
        SetPropW(h, kBorderlessProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(1)));
}

std::unique_ptr<NativeClientFrame> make_client_frame(wxTopLevelWindow* window) {
    return std::make_unique<MswClientFrame>(window);
}

bool apply_application_styles(wxTopLevelWindow* window) {
    HWND h = handle_of(window);
    if (!h) return false;
    enable_buffered_window(h);
    const LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
    const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
    const LONG_PTR wanted_ex = (ex | WS_EX_APPWINDOW) & ~(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE);
    const LONG_PTR wanted =
        (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    if (wanted_ex == ex && wanted == style) return false;
    // The task bar only notices the new styles of a hidden window.
    const bool visible = IsWindowVisible(h) != FALSE;
    const bool minimised = visible && IsIconic(h);
    const bool foreground = visible && GetForegroundWindow() == h;
    if (visible) ShowWindow(h, SW_HIDE);
    SetWindowLongPtrW(h, GWL_STYLE,
                      visible ? (wanted & ~static_cast<LONG_PTR>(WS_VISIBLE)) : wanted);
    SetWindowLongPtrW(h, GWL_EXSTYLE, wanted_ex);
    SetWindowPos(h, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    if (visible)
        ShowWindow(h, minimised ? SW_SHOWMINNOACTIVE : foreground ? SW_SHOW : SW_SHOWNOACTIVATE);
    return true;
}

bool set_round_region(wxWindow* window, int width, int height, int radius) {
    HWND h = handle_of(window);
    if (!h) return false;
    HRGN region = CreateRoundRectRgn(0, 0, width + 1, height + 1, 2 * radius, 2 * radius);
    if (!region) return false;
    if (!SetWindowRgn(h, region, TRUE)) {
        DeleteObject(region);
        return false;
    }
    return true;  // the system owns the region now
}

void minimize(wxTopLevelWindow* window) {
    if (HWND h = handle_of(window)) ShowWindow(h, SW_MINIMIZE);
}

void bring_to_foreground(wxTopLevelWindow* window) {
    HWND h = handle_of(window);
    if (!h) return;
    ShowWindow(h, IsIconic(h) ? SW_RESTORE : SW_SHOW);
    BringWindowToTop(h);
    SetForegroundWindow(h);
    if (GetForegroundWindow() == h) return;
    // Another program holds the foreground: join its input queue for the moment of the switch.
    const DWORD own = GetCurrentThreadId();
    HWND current = GetForegroundWindow();
    const DWORD other = current ? GetWindowThreadProcessId(current, nullptr) : 0;
    const bool attached = other && other != own && AttachThreadInput(own, other, TRUE);
    BringWindowToTop(h);
    SetForegroundWindow(h);
    SetActiveWindow(h);
    SetFocus(h);
    if (attached) AttachThreadInput(own, other, FALSE);
}

}  // namespace varnel::ui::native
