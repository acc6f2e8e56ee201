#pragma once
// The single-instance rule of the tray program. Main thread, before the application window.

#include <filesystem>
#include <vector>

namespace varnel::ui {

// True when another instance runs one of `executables`: its window was brought to the front,
// or the user was told it runs in the tray. The caller then exits with 0.
bool find_and_activate_existing_instance(const std::vector<std::filesystem::path>& executables);

}  // namespace varnel::ui
