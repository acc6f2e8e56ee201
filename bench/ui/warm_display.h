#pragma once
// The first GTK program on an X server sets up GL to choose its visuals and leaves the choice on
// the root window; every later one reads it. That first start costs tens of milliseconds and
// keeps the software GL driver (some 50 MiB) resident, so neither contender may be the first:
// the reference is started once, unmeasured, before anything is measured.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/child_process.h"
#include "support/x_session.h"

namespace varnel::bench {

inline void warm_display(test::XSession& x, const std::filesystem::path& reference) {
    using namespace std::chrono_literals;
    test::ChildProcess warm(reference, {"--minimized"}, x.env(), {});
    if (!test::wait_until([&] { return x.tray_icon(warm.pid()).has_value(); }, 30s)) {
        std::fprintf(stderr, "the reference showed no tray icon within 30 s\n");
        std::exit(1);
    }
    warm.terminate();
}

}  // namespace varnel::bench
