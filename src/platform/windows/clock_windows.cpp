#include "platform/clock.h"

#ifndef _WIN32
#error "Windows backend"
#endif

namespace varnel::platform {

std::tm local_time(std::time_t time) {
    std::tm local{};
    localtime_s(&local, &time);
    return local;
}

}  // namespace varnel::platform
