#ifndef __linux__
#error "thread_name_linux.cpp is the Linux backend"
#endif

#include <pthread.h>

#include "platform/thread_name.h"

namespace varnel::platform {

void name_this_thread(const std::string& name) {
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

}  // namespace varnel::platform
