#include "shell/error_frame.h"

namespace varnel::shell {

ErrorFrame::ErrorFrame(ShellBuilder& shell, ErrorHooks hooks) : hooks_(std::move(hooks)) {
    if (hooks_.stop_all_thread) hooks_.stop_all_thread();
    ErrorPanel panel;
    panel.title = "错误";
    panel.message = "网络断开，或者账号已在其他电脑登录。";
    panel.restart_label = "重启程序";
    panel.restart = [this] {
        if (hooks_.restart_app) hooks_.restart_app();
    };
    panel.quit_label = "退出程序";
    panel.quit = [this] {
        if (hooks_.quit_app) hooks_.quit_app();
    };
    shell.show_error_panel(std::move(panel));
}

}  // namespace varnel::shell
