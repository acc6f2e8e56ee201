#include "ui/app/tray_main.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include "app/lifecycle.h"
#include "app/log.h"
#include "app/process_matching.h"
#include "app/settings.h"
#include "app/version.h"
#include "platform/folders.h"
#include "platform/process.h"
#include "selfupdate/runtime_switch.h"
#include "ui/app/application.h"
#include "ui/app/single_instance.h"
#include "ui/shell/window_header.h"
#include "ui/toolkit/native.h"

namespace varnel::ui {

class VarnelApp final : public wxApp {
  public:
    bool OnInit() override { return true; }
};

namespace {

void wait_for_restarting_parent() {
    // Read and drop it, so that programs started later do not inherit it.
    auto value = platform::Environment::current().get(lifecycle::kRestartParentPidVar);
    platform::unset_environment_variable(lifecycle::kRestartParentPidVar);
    if (!value || value->empty()) return;
    if (!wait_for_process_exit(*value, static_cast<double>(lifecycle::kRestartWait.count()))) {
        log::warning("重启时等待旧进程退出超时: PID={}", *value);
    }
}

}  // namespace

}  // namespace varnel::ui

wxIMPLEMENT_APP_NO_MAIN(varnel::ui::VarnelApp);

namespace varnel::ui {

int tray_main(int argc, char** argv, const shell::ProgramTiming& timing) {
    std::vector<std::string> args(argv + 1, argv + argc);
    log::setup_logging();
    const auto folder = platform::program_folder();
    // A program update cut off half-way is completed in its direction before anything runs
    // from this folder.
    selfupdate::recover_runtime_switches_at_start(folder);
    settings::SettingsStore settings(folder / "config.json");
    if (lifecycle::has_switch(args, lifecycle::kBuildSmokeTest)) return 0;
    native::add_program_fonts(folder / "_internal" / "fonts",
                              WindowHeader::first_texts(program_version()));

    wait_for_restarting_parent();

    wxApp::SetInstance(new VarnelApp());
    if (!wxEntryStart(argc, argv)) {
        log::critical("无法初始化界面");
        return 1;
    }
    native::begin_font_setup();
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    if (find_and_activate_existing_instance(lifecycle::instance_executables(folder))) {
        return 0;
    }
    new Application({folder, args, &settings, timing});
    wxTheApp->OnRun();
    // The loop only ends through the application's quit, which ends the process itself.
    return 0;
}

}  // namespace varnel::ui
