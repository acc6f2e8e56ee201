#pragma once
// The updater's own failure: a user-facing text that ends up in the message box. Any thread.

#include <stdexcept>

namespace varnel::updater {

class UpdateError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace varnel::updater
