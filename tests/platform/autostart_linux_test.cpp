// The autostart desktop entry as the desktop itself reads it (GLib's desktop entry parser).

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/autostart.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel::platform;

TEST(AutostartDesktopEntry, TheDesktopStartsTheProgramWithItsArgumentsInItsFolder) {
    varnel::test::TempDir dir;
    // No "%" here: GLib looks the program up before it expands the doubled "%%".
    const std::vector<std::string> folders = {"Varnel Updater 插件",
                                              "quote \" dollar $x back\\ `tick`"};
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder);
        AutostartEntry entry;
        entry.working_folder = dir.path() / path_from_utf8(folder);
        entry.program = entry.working_folder / "VarnelUpdater";
        entry.arguments = {"--minimized"};
        fs::create_directories(entry.working_folder);
        varnel::test::write_file(entry.program, "#!/bin/sh\n");
        fs::permissions(entry.program, fs::perms::owner_all);
        const fs::path at = autostart_entry_path(dir / "autostart", "VarnelUpdater");
        std::error_code ec;
        write_autostart_entry(at, entry, ec);
        ASSERT_FALSE(ec) << ec.message();

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(at.c_str());
        ASSERT_NE(info, nullptr);
        const char* commandline = g_app_info_get_commandline(G_APP_INFO(info));
        ASSERT_NE(commandline, nullptr);
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(commandline, &argc, &argv, nullptr)) << commandline;
        ASSERT_EQ(argc, 2) << commandline;
        EXPECT_EQ(std::string(argv[0]), path_text(entry.program));
        EXPECT_EQ(std::string(argv[1]), "--minimized");
        g_strfreev(argv);
        gchar* path = g_desktop_app_info_get_string(info, "Path");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(std::string(path), path_text(entry.working_folder));
        g_free(path);
        EXPECT_TRUE(g_desktop_app_info_get_boolean(info, "X-GNOME-Autostart-enabled"));
        EXPECT_FALSE(g_desktop_app_info_get_is_hidden(info));
        g_object_unref(info);
    }
}

}  // namespace
