#ifdef _WIN32
#error "Linux backend compiled on Windows"
#endif
#include <cstdlib>

#include "selfupdate/handover_routines.h"
#include "selfupdate/update_area.h"

extern "C" char** environ;

namespace varnel::selfupdate {

std::string executable_file_name(std::string_view stem) { return std::string(stem); }

std::vector<std::string> current_environment() {
    std::vector<std::string> env;
    for (char** entry = environ; entry && *entry; ++entry) env.emplace_back(*entry);
    return env;
}

std::filesystem::path local_app_data_folder() {
    return local_app_data_folder(
        [](const char* name) -> std::optional<std::string> {
            const char* v = std::getenv(name);
            if (!v) return std::nullopt;
            return std::string(v);
        },
        false);
}

}  // namespace varnel::selfupdate
