#include <dlfcn.h>

#include <system_error>

#include "platform/folders.h"
#include "ui/login/login_web.h"

namespace varnel::ui {

namespace {

constexpr const char* MODULE_NAME = "varnel_login_web.so";

using MakeLoginWeb = wxWebView* (*)(wxWindow*, const LoginWebSetup*);

// The module beside the program (in _internal/, as installed), else the one of the build that
// made this binary (desktop tests and the widget gallery run from the build folder). Loaded
// once, kept for the process's life: the web engine cannot be unloaded.
MakeLoginWeb load_module(std::string& why) {
    static MakeLoginWeb make = nullptr;
    static std::string failure;
    static bool tried = false;
    if (tried) {
        why = failure;
        return make;
    }
    tried = true;
    std::error_code ec;
    std::filesystem::path beside = platform::current_executable(ec).parent_path() / "_internal";
    void* module = nullptr;
    for (const std::filesystem::path& path :
         {beside / MODULE_NAME, std::filesystem::path(VARNEL_LOGIN_MODULE_BUILT)}) {
        module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module) break;
        const char* error = dlerror();
        if (failure.empty() && error) failure = error;
    }
    if (module) make = reinterpret_cast<MakeLoginWeb>(dlsym(module, "varnel_make_login_web"));
    if (module && !make) failure = "网页组件模块不完整";
    if (make) failure.clear();
    why = failure;
    return make;
}

}  // namespace

wxWebView* open_login_web(wxWindow* parent, const LoginWebSetup& setup, std::string& why) {
    MakeLoginWeb make = load_module(why);
    if (!make) return nullptr;
    wxWebView* web = make(parent, &setup);
    if (!web) why = "没有可用的网页组件";
    return web;
}

}  // namespace varnel::ui
