#include <cstring>
#include <iostream>

#include "varnel/version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--build-smoke-test") == 0) return 0;
    }
    std::cout << "VarnelUpdater " << varnel::kVersion << '\n';
    return 0;
}
