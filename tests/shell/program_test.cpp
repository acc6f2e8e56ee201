// The composition against a recording window and the stand-in service over HTTPS: a stored
// accepted token goes straight to the full window, a first start shows the login view and then
// the shell, a window that cannot be built is reported and never ends the program, and the
// update poll asks for the program list, then the add-on list.

#include "shell/program.h"

#include <gtest/gtest.h>

#include "account/account_api.h"
#include "account/login_controller.h"
#include "account/token_manager.h"
#include "addons/addons_update_manager.h"
#include "fake_shell.h"
#include "platform/process.h"
#include "platform/text.h"
#include "selfupdate/update_manager.h"
#include "shell/core_frame.h"
#include "support/stand_in.h"
#include "support/temp_dir.h"
#include "support/virtual_loop.h"

namespace varnel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::vector<std::string> request_paths(test::StandInService& service) {
    std::vector<std::string> paths;
    for (const auto& r : service.requests()) paths.push_back(r.value("target", ""));
    return paths;
}

struct ProgramFixture {
    test::TempDir dir;
    fs::path program_folder = dir.path() / platform::path_from_utf8("Varnel 插件");
    test::StandInService service;
    test::VirtualLoop loop;
    test::FakeWindow window{loop};
    std::unique_ptr<settings::SettingsStore> settings;
    std::unique_ptr<Program> program;

    explicit ProgramFixture(nlohmann::json config = {{"first", false}}) {
        fs::create_directories(program_folder);
        test::write_file(program_folder / "config.json", config.dump());
        settings = std::make_unique<settings::SettingsStore>(program_folder / "config.json");
    }
    // The token store as the next start finds it.
    account::TokenManager store() { return account::TokenManager(dir / "roaming"); }
    Program& start() {
        ProgramOptions o;
        o.settings = settings.get();
        o.version = "9.0.0";  // newer than the stand-in's program: no hand-over
        o.program = program_folder / platform::executable_file_name("VarnelUpdater");
        o.program_folder = program_folder;
        o.token_folder = dir / "roaming";
        o.startup_folder = dir / "Startup";
        o.service = service.config();
        program = std::make_unique<Program>(window, o);
        program->start();
        return *program;
    }
    // The interface thread's clock moves on in small steps while workers talk to the service.
    bool wait(const std::function<bool()>& done) {
        for (int i = 0; i < 400; ++i) {
            if (loop.run_until(done, 20ms)) return true;
            loop.advance(50ms);
        }
        return done();
    }
    bool has(const std::string& call) const {
        return std::find(window.calls.begin(), window.calls.end(), call) != window.calls.end();
    }
};

TEST(Program, AStoredAcceptedTokenLeadsStraightToTheFullWindow) {
    ProgramFixture f;
    const auto token = f.service.issue_token();
    f.store().save_token(token);
    auto& p = f.start();
    ASSERT_TRUE(f.wait([&] { return p.core() != nullptr; }));
    EXPECT_FALSE(f.has("show_login_view"));
    // The update card is made first, hidden, before the start-up check.
    ASSERT_GE(f.window.calls.size(), 2u);
    EXPECT_EQ(f.window.calls[0], "update_card");
    EXPECT_EQ(f.window.calls[1], "build_shell");
    EXPECT_FALSE(f.window.card.visible);
    ASSERT_TRUE(f.window.account);
    EXPECT_TRUE(f.window.account->button_text.ends_with("  ▾"));
    EXPECT_EQ(p.session().token(), token);
}

TEST(Program, AFirstStartShowsTheLoginViewThenTheShell) {
    ProgramFixture f;
    auto& p = f.start();
    ASSERT_TRUE(f.wait([&] { return f.window.login.has_value(); }));
    EXPECT_EQ(f.window.calls[0], "update_card");
    EXPECT_EQ(f.window.calls[1], "set_account none");
    const auto& login = *f.window.login;
    EXPECT_TRUE(login.url.starts_with("https://")) << login.url;
    EXPECT_EQ(login.title, "扫码登录");
    EXPECT_EQ(login.subtitle, "使用微信扫码，登录后管理插件与配置");
    EXPECT_EQ(login.browser_button, "二维码无法显示？使用浏览器登录");
    f.service.scan(p.login()->login_code()->state);
    ASSERT_TRUE(f.wait([&] { return p.core() != nullptr; }));
    EXPECT_TRUE(f.has("close_login_view"));
    EXPECT_FALSE(f.window.login);
    const auto stored = f.store().get_token();
    ASSERT_TRUE(stored && !stored->empty());
    EXPECT_EQ(p.session().token(), stored);
    EXPECT_EQ(f.window.shell->account_strip,
              "用户 ID：" + p.session().user()->id + "   " + p.session().user()->nickname);
}

TEST(Program, AWindowThatCannotBeBuiltIsReportedAndTheProgramGoesOn) {
    for (const char* step : {"", "build_path", "finish"}) {
        SCOPED_TRACE(step);
        ProgramFixture f;
        f.store().save_token(f.service.issue_token());
        if (*step) {
            f.window.shell_fail_at = step;
        } else {
            f.window.fail_shell = true;
        }
        auto& p = f.start();
        ASSERT_TRUE(f.wait([&] { return !f.window.recorded_dialogs().errors.empty(); }));
        EXPECT_EQ(p.core(), nullptr);
        EXPECT_TRUE(f.has("discard_shell"));
        EXPECT_TRUE(f.window.recorded_dialogs().errors[0].second.starts_with("主界面创建失败："));
        EXPECT_EQ(f.window.quits.load(), 0);
        f.loop.advance(2h);  // nothing left armed
        EXPECT_EQ(f.window.quits.load(), 0);
    }
}

TEST(Program, TheUpdatePollAsksForTheProgramListThenTheAddOnList) {
    // One configured flavour, so that the add-on pass has somewhere to look.
    test::TempDir game;
    const fs::path retail = game / "_retail_";
    fs::create_directories(retail);
    test::write_file(retail / "Wow.exe", "game");
    ProgramFixture f({{"first", false},
                      {"auto_sync", false},
                      {"path", {{"retail", platform::path_text(retail)}}}});
    f.store().save_token(f.service.issue_token());
    auto& p = f.start();
    ASSERT_TRUE(f.wait([&] { return p.core() != nullptr; }));
    // The first pass at start (with its notice when it is over), then nothing until the poll.
    ASSERT_TRUE(f.wait([&] { return f.window.shell->status.text() == "✓ 插件安装完成"; }));
    EXPECT_FALSE(p.core()->update_flags().is_updating);
    f.service.clear_requests();
    f.loop.advance(839s);
    EXPECT_TRUE(request_paths(f.service).empty());
    f.loop.advance(1s);
    ASSERT_TRUE(f.wait([&] { return request_paths(f.service).size() >= 2; }));
    auto paths = request_paths(f.service);
    EXPECT_EQ(paths[0], selfupdate::kProgramListPath);
    EXPECT_EQ(paths[1], addons::ADDON_LIST_PATH);
    // The add-on list carries the current token.
    EXPECT_EQ(f.service.requests()[1]["headers"]["token"], *p.session().token());
}

}  // namespace
}  // namespace varnel::shell
