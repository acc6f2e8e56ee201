#include "ui/bridge/window_post.h"

#include <wx/app.h>
#include <wx/thread.h>

#include "ui/bridge/wx_dispatcher.h"

namespace varnel::ui {

namespace {

// A wxWeakRef unlinks itself from its window when it dies, which only the interface thread may
// do. A release on another thread (a worker dropping the last copy of a bound call) is
// handed to the event loop; with no loop left the program is ending and the reference leaks.
void release(const wxWeakRef<wxWindow>* ref) {
    if (wxThread::IsMain()) {
        delete ref;
    } else if (wxTheApp) {
        wxTheApp->CallAfter([ref] { delete ref; });
    }
}

}  // namespace

WindowPost::WindowPost(wxWindow* window) : WindowPost(window, dispatcher()) {}

WindowPost::WindowPost(wxWindow* window, Dispatcher& dispatcher)
    : window_(new wxWeakRef<wxWindow>(window), release), dispatcher_(&dispatcher) {}

bool WindowPost::present(Ref& window) {
    wxWindow* w = window.get();
    if (!w || w->IsBeingDeleted()) return false;
    // A page goes with its top-level window, whose Destroy only schedules the deletion.
    for (; w; w = w->GetParent())
        if (wxTheApp && wxTheApp->IsScheduledForDestruction(w)) return false;
    return true;
}

}  // namespace varnel::ui
