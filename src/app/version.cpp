#include "app/version.h"

#ifndef VARNEL_PROGRAM_VERSION
#error "VARNEL_PROGRAM_VERSION names the version this object is built for"
#endif

namespace varnel {

const char* program_version() { return VARNEL_PROGRAM_VERSION; }

}  // namespace varnel
