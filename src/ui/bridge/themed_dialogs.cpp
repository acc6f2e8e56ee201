#include "ui/bridge/themed_dialogs.h"

#include "app/log.h"
#include "ui/toolkit/dialogs.h"
#include "ui/toolkit/text.h"

namespace varnel::ui {

void ThemedDialogs::showinfo(std::string_view title, std::string_view message) {
    ui::showinfo(u8(title), u8(message));
}

void ThemedDialogs::showwarning(std::string_view title, std::string_view message) {
    ui::showwarning(u8(title), u8(message));
}

void ThemedDialogs::showerror(std::string_view title, std::string_view message) {
    ui::showerror(u8(title), u8(message));
}

bool ThemedDialogs::askyesno(std::string_view title, std::string_view message) {
    return ui::askyesno(u8(title), u8(message));
}

bool ThemedDialogs::askretrycancel(std::string_view title, std::string_view message) {
    return ui::askretrycancel(u8(title), u8(message));
}

void ThemedDialogs::notice(std::string_view text, NoticeColor color) {
    if (sink_) {
        sink_(text, color);
    } else {
        log::info("{}", text);
    }
}

}  // namespace varnel::ui
