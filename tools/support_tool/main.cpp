// varnel-tool: support commands for the players' machines and for black-box tests.
//   varnel-tool check-addon-zip ADDON VERSION FILE
//                                      validates and extracts an add-on package as the
//                                      installer does; prints "OK <files>" or the refusal
//   varnel-tool extract ACCOUNT FILE   prints the account data file that the sync writes for
//                                      the saved-variables file FILE of account ACCOUNT
//   varnel-tool lua-dump [--stats] FILE, varnel-tool characters WTF_ACCOUNT_FOLDER FLAVOUR
//                                      the overview's reader and scan (overview/support_commands.h)
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// after windows.h
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#include "check_addon_zip.h"
#include "overview/support_commands.h"
#include "sync/constants.h"
#include "sync/file_handler.h"

namespace {

constexpr std::string_view kUsage =
    "usage: varnel-tool extract ACCOUNT FILE\n"
    "       varnel-tool check-addon-zip ADDON VERSION FILE\n"
    "       varnel-tool lua-dump [--stats] FILE\n"
    "       varnel-tool characters WTF_ACCOUNT_FOLDER FLAVOUR\n"
    "  prints the account data file that the sync writes for the saved-variables file FILE\n"
    "  (a Corvane.lua) of account ACCOUNT\n";

int usage() {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
    return 2;
}

// The arguments as UTF-8 (Windows passes main its arguments in the ANSI code page).
std::vector<std::string> utf8_arguments(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
#ifdef _WIN32
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        args.clear();
        for (int i = 0; i < count; ++i) {
            int bytes = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
            std::string arg(bytes > 0 ? bytes - 1 : 0, '\0');
            if (bytes > 1)
                WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), bytes, nullptr, nullptr);
            args.push_back(std::move(arg));
        }
        LocalFree(wide);
    }
#endif
    return args;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args = utf8_arguments(argc, argv);
    if (const int code = varnel::overview::support_command(args, stdout, stderr); code >= 0)
        return code;  // lua-dump, characters
    if (args.size() == 5 && args[1] == "check-addon-zip")
        return varnel::tool::check_addon_zip(args[2], args[3], args[4]);
    if (args.size() != 4 || args[1] != "extract") return usage();
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the text's own line breaks, unchanged
#endif
    try {
        std::string text =
            varnel::sync::extract_account_file(varnel::sync::path_of(args[3]), args[2]);
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
            std::fflush(stdout) != 0)
            return 1;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnel-tool: %s\n", e.what());
        return 1;
    }
}
