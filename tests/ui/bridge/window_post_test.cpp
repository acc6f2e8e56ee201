#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "support/ui_test.h"
#include "ui/bridge/window_post.h"
#include "ui/bridge/wx_dispatcher.h"

namespace varnel::ui {
namespace {

using namespace std::chrono_literals;

// A page inside a top-level window, the way pages sit in the main window: a result posted for
// the page writes into its label.
struct PageHost {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "window post");
    wxPanel* page = new wxPanel(frame);
    wxStaticText* label = new wxStaticText(page, wxID_ANY, "waiting");
    PageHost() { frame->Show(); }
    ~PageHost() {
        if (frame_alive) frame->Destroy();
        test::pump(20);
    }
    bool frame_alive = true;
};

enum class Target { page, frame };
enum class From { interface_thread, worker };

struct Case {
    const char* name;
    Target bound_to;
    From posted_from;
    std::chrono::milliseconds delay;
    // What happens to the windows after the post and before the loop runs it.
    std::function<void(PageHost&)> before_run;
    bool runs;
};

const Case kCases[] = {
    {"page alive", Target::page, From::interface_thread, 0ms, [](PageHost&) {}, true},
    {"page alive, from a worker", Target::page, From::worker, 0ms, [](PageHost&) {}, true},
    {"page alive, delayed", Target::page, From::worker, 50ms, [](PageHost&) {}, true},
    {"page deleted", Target::page, From::interface_thread, 0ms, [](PageHost& h) { delete h.page; },
     false},
    {"page deleted, from a worker", Target::page, From::worker, 0ms,
     [](PageHost& h) { delete h.page; }, false},
    {"pages rebuilt by the window", Target::page, From::worker, 0ms,
     [](PageHost& h) {
         h.frame->DestroyChildren();
         new wxPanel(h.frame);
     },
     false},
    {"page deleted during the delay", Target::page, From::worker, 80ms,
     [](PageHost& h) {
         test::pump(10);
         delete h.page;
     },
     false},
    // Destroy on a top-level window only schedules the deletion: the posted call runs first.
    {"window waiting for its destruction", Target::frame, From::interface_thread, 0ms,
     [](PageHost& h) {
         h.frame->Destroy();
         h.frame_alive = false;
     },
     false},
    {"page of a window waiting for its destruction", Target::page, From::worker, 0ms,
     [](PageHost& h) {
         h.frame->Destroy();
         h.frame_alive = false;
     },
     false},
};

TEST(WindowPost, ACallRunsOnlyWhileItsWindowExists) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PageHost host;
        wxWindow* window = c.bound_to == Target::page ? static_cast<wxWindow*>(host.page)
                                                      : static_cast<wxWindow*>(host.frame);
        WindowPost post(window, dispatcher());
        wxStaticText* label = host.label;
        int runs = 0;
        auto result = [&runs, label] {
            ++runs;
            label->SetLabel("result");  // touches the widget the way a page would
        };
        auto send = [&] {
            if (c.delay.count())
                post.post_after(c.delay, result);
            else
                post.post(result);
        };
        if (c.posted_from == From::worker)
            std::thread(send).join();
        else
            send();
        c.before_run(host);
        EXPECT_EQ(post.window_present(), c.runs);

        test::pump(static_cast<int>(c.delay.count()) + 120);
        EXPECT_EQ(runs, c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(label->GetLabel(), "result");
        }
    }
}

// The call is bound to the window, not to the WindowPost that made it: a page's helper may go
// first, and a bound call stays tied to the one window it was made for.
TEST(WindowPost, BindingFollowsTheWindowNotThePoster) {
    PageHost host;
    wxPanel* other = new wxPanel(host.frame);
    int runs = 0;
    std::function<void()> for_page, for_other;
    {
        WindowPost page_post(host.page, dispatcher());
        WindowPost other_post(other, dispatcher());
        for_page = page_post.bind([&] { runs += 1; });
        for_other = other_post.bind([&] { runs += 10; });
    }
    std::thread([&] {
        dispatcher().post(for_page);
        dispatcher().post(for_other);
    }).join();
    delete other;
    ASSERT_TRUE(test::pump_until([&] { return runs != 0; }, 2000));
    test::pump(50);
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace varnel::ui
