#include "app/lifecycle.h"

#include <algorithm>

#include "platform/process.h"

namespace varnel::lifecycle {

bool has_switch(const std::vector<std::string>& args, std::string_view name) {
    return std::find(args.begin(), args.end(), name) != args.end();
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    std::copy_if(args.begin(), args.end(), std::back_inserter(out),
                 [](const std::string& a) { return a != kMinimized; });
    return out;
}

std::string window_title(std::string_view version) {
    return "VarnelUpdater v" + std::string(version);
}

std::vector<std::filesystem::path> instance_executables(const std::filesystem::path& folder) {
    return {folder / platform::executable_file_name("VarnelUpdater"),
            folder / platform::executable_file_name("VarnelVIP")};
}

ExistingInstanceAction existing_instance_action(std::size_t visible_windows) {
    // Our toolkit keeps no hidden companion window, so one visible window means the other
    // instance's main window is showing.
    return visible_windows >= 1 ? ExistingInstanceAction::BringToFront
                                : ExistingInstanceAction::TellAlreadyRuns;
}

Rect center_in_work_area(const Rect& work_area, int width, int height) {
    return {work_area.x + std::max(0, (work_area.width - width) / 2),
            work_area.y + std::max(0, (work_area.height - height) / 2), width, height};
}

}  // namespace varnel::lifecycle
