// The updater program: installs a new version of the tray program, then starts it again.
#include <cstdio>
#include <string>
#include <vector>

#include "updater/command_line.h"
#include "updater/update_steps.h"
#include "updater/updater_os.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = varnel::updater::command_line_arguments(argc, argv);
    std::string error;
    auto parsed = varnel::updater::parse_arguments(args, error);
    if (!parsed) {
        std::string text = varnel::updater::usage_text(argc > 0 ? argv[0] : "updater") +
                           "updater: error: " + error + "\n";
        std::fputs(text.c_str(), stderr);
        return 2;
    }
    return varnel::updater::run_update(*parsed);
}
