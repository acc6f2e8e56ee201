#include "shell/menu_frame.h"

#include <array>

#include "app/log.h"
#include "platform/autostart.h"
#include "platform/process.h"
#include "platform/shell_open.h"
#include "platform/text.h"

namespace varnel::shell {

namespace fs = std::filesystem;

namespace {

struct Question {
    const char* question;
    const char* answer;
};
constexpr std::array kQuestions = {
    Question{"如何设置游戏路径？",
             "选择对应版本的游戏目录，例如时光服使用 _classic_titan_ 文件夹，或者World of "
             "Warcraft文件夹。"},
    Question{"同步账号应该如何选择？",
             "在“角色总览同步”中切换游戏版本，勾选需要参与同步的子账号。"},
    Question{"如何还原本地备份？",
             "进入“插件备份”，选择备份时间点。还原前退出魔兽世界，并核对还原确认提示。"},
};

bool switch_value(const settings::Record& record, std::string_view key) {
    return settings::member_truth(record, key, true);
}

std::string question_button(std::size_t index, bool open) {
    return std::string(kQuestions[index].question) + (open ? "  ▴" : "  ▾");
}

}  // namespace

std::string_view switch_setting(SwitchKey key) {
    switch (key) {
        case SwitchKey::auto_start:
            return "auto_start";
        case SwitchKey::auto_sync:
            return "auto_sync";
        case SwitchKey::auto_backup:
            return "auto_backup";
        case SwitchKey::auto_corvane:
            return "auto_corvane";
        case SwitchKey::auto_varnelx:
            return "auto_varnelx";
        case SwitchKey::auto_ostravel:
            return "auto_ostravel";
    }
    return {};
}

std::optional<std::string> support_group_number(std::string_view text) {
    for (std::size_t at = text.find("QQ群"); at != std::string_view::npos;
         at = text.find("QQ群", at + 1)) {
        std::string_view rest = text.substr(at + std::string_view("QQ群").size());
        if (rest.starts_with("：")) {
            rest.remove_prefix(std::string_view("：").size());
        } else if (rest.starts_with(":")) {
            rest.remove_prefix(1);
        } else {
            continue;
        }
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
        if (digits > 0) return std::string(rest.substr(0, digits));
    }
    return std::nullopt;
}

MenuFrame::MenuFrame(ShellBuilder& shell, Dialogs& dialogs, Dispatcher& dispatcher, MenuHooks hooks,
                     settings::SettingsStore& settings, MenuOptions options)
    : shell_(shell),
      dialogs_(dialogs),
      dispatcher_(dispatcher),
      hooks_(std::move(hooks)),
      settings_(settings),
      options_(std::move(options)),
      program_(options_.program) {
    if (!hooks_.open_path) hooks_.open_path = platform::open_path;
    if (!hooks_.open_url) hooks_.open_url = platform::open_url;
    shortcut_path_ = platform::autostart_entry_path(options_.startup_folder,
                                                    platform::path_text(program_.filename()));
    legacy_shortcut_path_ = platform::autostart_entry_path(
        options_.startup_folder, platform::executable_file_name("VarnelVIP"));
    migrate_legacy_startup_shortcut();
    create_menus();
    // The first run: the entry is made a little later, and the setting follows what exists
    // now (so the switch shows off until the next start, as it was built before the entry).
    bool first = settings_.read(
        [](const settings::Record& r) { return settings::member_truth(r, "first", false); });
    if (first) {
        first_run_ =
            UiTimer::arm(dispatcher_, options_.first_run_delay, [this] { set_auto_start(true); });
        update_auto_start_config_from_registry();
    }
}

MenuFrame::~MenuFrame() { first_run_.cancel(); }

bool MenuFrame::is_auto_start_enabled() const {
    std::error_code ec;
    return fs::exists(shortcut_path_, ec);
}

bool MenuFrame::set_auto_start(bool enabled) {
    // The entry starts the program file itself, with the system's executable suffix.
    const std::string suffix(platform::executable_suffix());
    if (!suffix.empty()) {
        std::string name = platform::fold_case(platform::path_text(program_.filename()));
        if (!name.ends_with(platform::fold_case(suffix))) program_ += suffix;
    }
    try {
        std::error_code ec;
        if (enabled) {
            platform::AutostartEntry entry;
            entry.program = program_;
            entry.arguments = {"--minimized"};
            entry.working_folder = program_.parent_path();
            platform::write_autostart_entry(shortcut_path_, entry, ec);
            if (ec) throw std::system_error(ec, platform::path_text(shortcut_path_));
            log::info("已通过启动文件夹添加自启动：{}", platform::path_text(shortcut_path_));
        } else if (fs::exists(shortcut_path_, ec)) {
            fs::remove(shortcut_path_, ec);
            if (ec) throw std::system_error(ec, platform::path_text(shortcut_path_));
            log::info("已移除启动文件夹中的自启动项：{}", platform::path_text(shortcut_path_));
        } else if (ec) {
            throw std::system_error(ec, platform::path_text(shortcut_path_));
        }
        return true;
    } catch (const std::exception& e) {
        log::error("操作失败：{}", e.what());
        return false;
    }
}

void MenuFrame::on_auto_start_checkbox_changed(bool on) {
    if (!set_auto_start(on)) {
        if (settings_view_)
            settings_view_->set_switch(SwitchKey::auto_start, is_auto_start_enabled());
        dialogs_.notice(on ? "开机自启动设置失败，请检查启动文件夹是否可写"
                           : "开机自启动取消失败，请检查启动文件夹是否可写",
                        NoticeColor::red);
        return;
    }
    try {
        settings_.update([on](settings::Record& r) { r["auto_start"] = on; });
    } catch (const std::exception& e) {
        // The file keeps the former choice: so does the entry.
        log::setup_logging().exception("保存设置失败", e);
        set_auto_start(!on);
        try {
            settings_.update([on](settings::Record& r) { r["auto_start"] = !on; });
        } catch (const std::exception&) {
        }
        if (settings_view_)
            settings_view_->set_switch(SwitchKey::auto_start, is_auto_start_enabled());
        dialogs_.notice(std::string("设置保存失败：") + e.what(), NoticeColor::red);
    }
}

bool MenuFrame::update_auto_start_config_from_registry() {
    const bool exists = is_auto_start_enabled();
    bool stored = settings_.read(
        [](const settings::Record& r) { return settings::member_truth(r, "auto_start", false); });
    if (stored == exists) return false;
    try {
        settings_.update([exists](settings::Record& r) { r["auto_start"] = exists; });
    } catch (const std::exception& e) {
        log::setup_logging().exception("保存设置失败", e);
    }
    return true;
}

bool MenuFrame::migrate_legacy_startup_shortcut() {
    const std::string own = platform::fold_case(platform::path_text(program_.filename()));
    if (own != platform::fold_case(platform::executable_file_name("VarnelUpdater"))) return false;
    std::error_code ec;
    if (!fs::exists(legacy_shortcut_path_, ec)) return false;
    try {
        if (!fs::exists(shortcut_path_, ec)) {
            set_auto_start(true);
            if (!fs::exists(shortcut_path_, ec))
                throw std::runtime_error("新的开机启动快捷方式创建失败");
        }
        fs::remove(legacy_shortcut_path_, ec);
        if (ec) throw std::system_error(ec, platform::path_text(legacy_shortcut_path_));
    } catch (const std::exception& e) {
        log::warning("迁移旧版开机启动项失败: {}", e.what());
        return false;
    }
    try {
        settings_.update([](settings::Record& r) { r["auto_start"] = true; });
    } catch (const std::exception& e) {
        log::warning("开机启动项已迁移，但配置状态保存失败: {}", e.what());
    }
    log::info("已将旧版开机启动项迁移为 VarnelUpdater");
    return true;
}

void MenuFrame::update_switch(SwitchKey key, bool on) {
    if (key == SwitchKey::auto_start) {
        on_auto_start_checkbox_changed(on);
        return;
    }
    const std::string name(switch_setting(key));
    try {
        settings_.update([&](settings::Record& r) { r[name] = on; });
    } catch (const std::exception& e) {
        log::setup_logging().exception("保存设置失败", e);
        // The record in memory goes back too, so that what is read next matches the file.
        try {
            settings_.update([&](settings::Record& r) { r[name] = !on; });
        } catch (const std::exception&) {
        }
        if (settings_view_) settings_view_->set_switch(key, !on);
        dialogs_.notice(std::string("设置保存失败：") + e.what(), NoticeColor::red);
    }
}

void MenuFrame::create_menus() {
    AccountMenu menu;
    menu.button_text =
        (options_.nickname.empty() ? std::string("账号") : options_.nickname) + "  ▾";
    menu.entries = {{"登出",
                     [this] {
                         if (hooks_.logout) hooks_.logout();
                     }},
                    {"重启程序",
                     [this] {
                         if (hooks_.restart_app) hooks_.restart_app();
                     }},
                    {"退出程序", [this] {
                         if (hooks_.quit_app) hooks_.quit_app();
                     }}};
    if (hooks_.set_account) hooks_.set_account(std::move(menu));

    const auto record = settings_.snapshot();
    SettingsPage page;
    page.heading = "设置";
    page.subtitle = "修改后自动保存";
    page.groups.push_back(
        {"启动", {{SwitchKey::auto_start, "开机后自动启动", is_auto_start_enabled()}}});
    SwitchGroup tasks{
        "自动任务",
        {{SwitchKey::auto_sync, "自动开启角色总览同步", switch_value(record, "auto_sync")},
         {SwitchKey::auto_backup, "自动备份 VarnelX 和 Corvane 配置文件",
          switch_value(record, "auto_backup")}}};
    if (options_.plugin_updates) {
        tasks.rows.push_back({SwitchKey::auto_corvane, "自动更新 Corvane 插件",
                              switch_value(record, "auto_corvane")});
        tasks.rows.push_back({SwitchKey::auto_varnelx, "自动更新 VarnelX 插件",
                              switch_value(record, "auto_varnelx")});
        tasks.rows.push_back({SwitchKey::auto_ostravel, "自动更新 Ostravel 插件",
                              switch_value(record, "auto_ostravel")});
    }
    page.groups.push_back(std::move(tasks));
    page.tools_heading = "工具";
    page.tools = {{"软件所在目录", "打开目录", [this] { open_program_folder(); }},
                  {"运行日志", "打开日志", [this] { open_log(); }}};
    page.on_switch = [this](SwitchKey key, bool on) { update_switch(key, on); };
    settings_view_ = &shell_.build_settings(std::move(page));

    HelpPage help;
    help.heading = "帮助";
    help.subtitle = "使用说明、常见问题与支持入口";
    help.questions_heading = "常见问题";
    for (const auto& q : kQuestions) help.questions.push_back({q.question, q.answer});
    help.on_question = [this](std::size_t index) { on_question(index); };
    help.support_heading = "联系与支持";
    help.links = {{"打开官网", [this] { open_web(); }},
                  {"完整使用说明", [this] { open_quest(); }},
                  {"打开日志", [this] { open_log(); }}};
    help.group_title = "粉丝交流群";
    help.copy_button = "复制群号";
    help.on_copy = [this] { copy_support_group(); };
    help_view_ = &shell_.build_help(std::move(help));
    for (std::size_t i = 0; i < kQuestions.size(); ++i)
        help_view_->set_question(i, question_button(i, false), false);
}

void MenuFrame::open(const fs::path& target) {
    std::error_code ec;
    hooks_.open_path(target, ec);
    if (ec) {
        log::error("打开失败：{}：{}", platform::path_text(target), platform::error_text(ec));
        dialogs_.notice("无法打开：" + platform::path_text(target), NoticeColor::red);
    }
}

void MenuFrame::open_address(std::string_view url) {
    std::error_code ec;
    hooks_.open_url(url, ec);
    if (ec) {
        log::error("打开网页失败：{}", platform::error_text(ec));
        dialogs_.showerror("错误", "无法打开默认浏览器。原因：" + platform::error_text(ec));
    }
}

void MenuFrame::open_log() {
    const fs::path log_file = options_.program_folder / "logs" / "app.log";
    std::error_code ec;
    if (fs::exists(log_file, ec)) open(log_file);
}

void MenuFrame::open_program_folder() { open(program_.parent_path()); }
void MenuFrame::open_web() { open_address(kWebUrl); }
void MenuFrame::open_quest() { open_address(kManualUrl); }

std::string MenuFrame::get_qq_info() const {
    return "QQ群：" + std::string(kSupportGroup) + "    进群口令：" + std::string(kSupportCode);
}

void MenuFrame::on_question(std::size_t index) {
    if (index >= kQuestions.size() || !help_view_) return;
    const bool was_open = open_question_ == index;
    for (std::size_t i = 0; i < kQuestions.size(); ++i) {
        if (i != index && open_question_ == i)
            help_view_->set_question(i, question_button(i, false), false);
    }
    open_question_ = was_open ? std::nullopt : std::optional(index);
    help_view_->set_question(index, question_button(index, !was_open), !was_open);
}

void MenuFrame::refresh_support_contact() {
    if (help_view_) help_view_->show_support_contact(get_qq_info());
}

void MenuFrame::copy_support_group() {
    refresh_support_contact();
    auto number = support_group_number(get_qq_info());
    if (!number || !help_view_) return;
    if (help_view_->put_on_clipboard(*number)) {
        dialogs_.notice("群号已复制", NoticeColor::green);
    } else {
        dialogs_.notice("复制失败，请重试。", NoticeColor::red);
    }
}

}  // namespace varnel::shell
