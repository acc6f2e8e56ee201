#pragma once
// Forced into every test of the Windows build: the POSIX environment calls that tests use to
// arrange a variable, on top of the C runtime's _putenv_s (which updates the process
// environment too).

#ifndef _WIN32
#error "Windows build of the tests only"
#endif

#include <cstdlib>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && std::getenv(name)) return 0;
    return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }
