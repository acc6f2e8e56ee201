#pragma once
// The version of the program being run. Each program links a version object of its own
// (varnel_version_library in src/app/CMakeLists.txt), so programs of two versions can be linked
// from the same other objects. Any thread.

namespace varnel {

const char* program_version();

}  // namespace varnel
