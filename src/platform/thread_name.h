#pragma once
// Names the calling thread for debuggers and crash reports (at most 15 characters are kept on
// Linux). Any thread, about itself.

#include <string>

namespace varnel::platform {

void name_this_thread(const std::string& name);

}  // namespace varnel::platform
