#pragma once
// The error state: every thread and timer of the signed-in program is stopped and a panel
// over the whole window offers to restart or quit; nothing under it can be reached again.
// Entered once the login can no longer be confirmed. Interface thread only.

#include <functional>

#include "shell/shell_builder.h"

namespace varnel::shell {

struct ErrorHooks {
    std::function<void()> stop_all_thread;
    std::function<void()> restart_app;
    std::function<void()> quit_app;
};

class ErrorFrame {
  public:
    ErrorFrame(ShellBuilder& shell, ErrorHooks hooks);

  private:
    ErrorHooks hooks_;
};

}  // namespace varnel::shell
