#pragma once
// Calendar time in the user's time zone. Any thread.

#include <ctime>

namespace varnel::platform {

// `time` broken down in local time (thread-safe, unlike std::localtime).
std::tm local_time(std::time_t time);

}  // namespace varnel::platform
