#include "varnel/version.h"

namespace varnel {
// Anchors the version constant in the core library.
const char* program_version() { return kVersion; }
}  // namespace varnel
