#pragma once
// The tray program's start, shared by its entry point and by the test build of the program:
// module set-up, the build check, the restart hand-over and the single-instance rule before
// wxWidgets starts; then the application window and the loop. Main thread.

#include "shell/timing.h"

namespace varnel::ui {

// Runs the program with these intervals; returns its exit code.
int tray_main(int argc, char** argv, const shell::ProgramTiming& timing);

}  // namespace varnel::ui
