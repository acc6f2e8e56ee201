#include "platform/clock.h"

#ifdef _WIN32
#error "Linux backend"
#endif

namespace varnel::platform {

std::tm local_time(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

}  // namespace varnel::platform
