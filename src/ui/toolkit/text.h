#pragma once
// Text between the program and wxWidgets, the one way: the program's strings are UTF-8 and its
// paths std::filesystem paths. A path never reaches wxWidgets through path.string(), which on
// Windows is the system's ANSI code page and loses every character outside it (a program folder
// with Chinese characters on a Western system). Any thread.

#include <wx/string.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace varnel::ui {

// UTF-8 text to wxString, independent of the C locale.
inline wxString u8(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }
// wxString to UTF-8 text.
inline std::string utf8(const wxString& text) { return text.utf8_string(); }

// A path for wxWidgets (file names of images, icons, choosers), exact on every system.
inline wxString wx_path(const std::filesystem::path& path) { return u8(platform::path_text(path)); }
// A path that wxWidgets handed back (a chooser's answer).
inline std::filesystem::path path_of(const wxString& text) {
    return platform::path_from_utf8(utf8(text));
}

}  // namespace varnel::ui
