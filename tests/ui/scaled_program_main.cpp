// The tray program for desktop tests of its long intervals: the same program, with every
// interval divided by VARNEL_TEST_TIME_SCALE (1 when unset: the 840 s update poll, the 900 s
// token check, the 1,800 s backup, the login polls). The entry point of both test builds
// (VarnelUpdaterScaled, and VarnelUpdaterProbed with the widget probe's module); built only
// with the tests, never packaged: the shipped entry point (src/ui/main.cpp) has no way to scale
// its clock.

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
