// The tray program's test build: the same program, with every interval divided by
// VARNEL_TEST_TIME_SCALE (the 840 s update poll, the 900 s token check, the 1,800 s backup, the
// login polls) and a widget probe that answers a test's requests when VARNEL_TEST_PROBE_DIR is
// set (probe/widget_probe.h). Built only with the tests, never packaged: the shipped entry point
// (src/ui/main.cpp) has neither.

#include <cstdlib>
#include <string>

#include "ui/app/tray_main.h"

int main(int argc, char** argv) {
    double scale = 1;
    if (const char* value = std::getenv("VARNEL_TEST_TIME_SCALE")) {
        try {
            scale = std::stod(value);
        } catch (const std::exception&) {
            scale = 1;
        }
    }
    return varnel::ui::tray_main(argc, argv, varnel::shell::ProgramTiming{}.scaled(scale));
}
