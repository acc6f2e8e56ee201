#ifdef _WIN32
#error "Linux backend compiled on Windows"
#endif
#include "selfupdate/handover_routines.h"

extern "C" char** environ;

namespace varnel::selfupdate {

std::string executable_file_name(std::string_view stem) { return std::string(stem); }

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
    return env;
}

}  // namespace varnel::selfupdate
