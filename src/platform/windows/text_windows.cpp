#include "platform/text.h"

#ifndef _WIN32
#error "Windows backend"
#endif

#include "platform/windows/win32.h"

#include <string>

namespace varnel::platform {

namespace win {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                        nullptr, nullptr);
    return out;
}

}  // namespace win

using win::narrow;
using win::widen;

std::string error_text(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return ec.message();
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(ec.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
        nullptr);
    if (n == 0 || buffer == nullptr) return ec.message();
    std::wstring text(buffer, n);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    return narrow(text);
}

std::string error_text_with_code(const std::error_code& ec) {
    if (ec.category() != std::system_category()) return error_text(ec);
    return "[WinError " + std::to_string(ec.value()) + "] " + error_text(ec);
}

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0 when its first byte starts none.
std::size_t utf8_sequence_length(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = b(0);
    std::size_t n = c < 0x80           ? 1
                    : (c >> 5) == 0x6  ? 2
                    : (c >> 4) == 0xE  ? 3
                    : (c >> 3) == 0x1E ? 4
                                       : 0;
    if (n == 0 || n > s.size() || (n == 2 && c < 0xC2)) return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return 0;
    if (n == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;
    if (n == 4 && ((c == 0xF0 && b(1) < 0x90) || c > 0xF4 || (c == 0xF4 && b(1) >= 0x90))) return 0;
    return n;
}

std::string lower_valid(std::string_view utf8) {
    std::wstring wide = widen(utf8);
    if (wide.empty()) return std::string(utf8);
    int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(),
                          static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
    if (n <= 0) return std::string(utf8);
    std::wstring lowered(static_cast<std::size_t>(n), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, wide.data(),
                  static_cast<int>(wide.size()), lowered.data(), n, nullptr, nullptr, 0);
    return narrow(lowered);
}

}  // namespace

std::string fold_case(std::string_view utf8) {
    // Valid runs go through the system's mapping; bytes that are not UTF-8 stay as they are.
    std::string out;
    std::size_t run = 0, i = 0;
    while (i < utf8.size()) {
        std::size_t n = utf8_sequence_length(utf8.substr(i));
        if (n) {
            i += n;
            continue;
        }
        out += lower_valid(utf8.substr(run, i - run));
        out += utf8[i];
        run = ++i;
    }
    out += lower_valid(utf8.substr(run));
    return out;
}

}  // namespace varnel::platform
