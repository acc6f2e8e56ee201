// Stands in for the tray program's start in the switch crash test: runs the same check of the
// program folder that the tray program runs before anything else, then ends.
//   switch_start_probe PROGRAM_FOLDER LOGS_FOLDER
// Exit 0 after the check, 2 for a wrong command line.
#include "app/log.h"
#include "selfupdate/runtime_switch.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    varnel::log::setup_logging(argv[2]).set_stderr(false);
    varnel::selfupdate::recover_runtime_switches_at_start(argv[1]);
    return 0;
}
