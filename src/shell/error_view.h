#pragma once
// The error state's panel over the whole main window (nothing under it can be reached): its
// texts and its two buttons, decided by ErrorFrame. Interface thread only.

#include <functional>
#include <string>

namespace varnel::shell {

struct ErrorPanel {
    std::string title;          // "错误", bold, centred
    std::string message;        // wrapped at 700 px
    std::string restart_label;  // "重启程序"
    std::function<void()> restart;
    std::string quit_label;  // "退出程序"
    std::function<void()> quit;
};

}  // namespace varnel::shell
