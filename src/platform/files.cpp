#include "platform/files.h"

// The parts of File that are the same on every system; opening, writing and closing are in
// the system's backend.

namespace varnel::platform {

File::File(File&& other) noexcept : native_(other.native_) { other.native_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        close(ignored);
        native_ = other.native_;
        other.native_ = -1;
    }
    return *this;
}

File::~File() {
    std::error_code ignored;
    close(ignored);
}

}  // namespace varnel::platform
