#include "ui/app/single_instance.h"

#include <wx/frame.h>

#include "app/lifecycle.h"
#include "app/log.h"
#include "app/process_matching.h"
#include "platform/desktop.h"
#include "platform/process.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/text.h"

namespace varnel::ui {

namespace {

void tell_already_runs() {
    // No main window exists yet: the dialog gets a hidden temporary owner of its own.
    auto* owner = new wxFrame(nullptr, wxID_ANY, wxString());
    DialogOptions options;
    options.parent = owner;
    showerror(u8(lifecycle::kAlreadyRunningTitle), u8(lifecycle::kAlreadyRunningText), options);
    owner->Destroy();
}

}  // namespace

bool find_and_activate_existing_instance(const std::vector<std::filesystem::path>& executables) {
    auto matches = find_matching_processes(
        executables, std::vector<platform::ProcessId>{platform::current_process_id()});
    if (matches.empty()) return false;
    const auto pid = matches.front().pid;
    std::error_code ec;
    auto windows = platform::visible_top_level_windows(pid, ec);
    if (ec) {
        log::warning("检测到已有实例，但无法激活其窗口: PID={}", pid);
        return true;
    }
    switch (lifecycle::existing_instance_action(windows.size())) {
        case lifecycle::ExistingInstanceAction::BringToFront:
            if (!platform::bring_window_to_front(windows.front())) {
                log::warning("检测到已有实例，但无法激活其窗口: PID={}", pid);
            }
            break;
        case lifecycle::ExistingInstanceAction::TellAlreadyRuns:
            tell_already_runs();
            break;
    }
    return true;
}

}  // namespace varnel::ui
