#pragma once
// Every interval of the signed-in program in one place, so that a test can run the long ones
// (the 840 s update poll, the 900 s token check, the 1,800 s backup, the login poll limit) on
// a faster clock. The shipped program always uses the defaults: its entry point has no way to
// set a scale; only the test build of the program links the entry point that reads one.
// Any thread (plain values).

#include <algorithm>
#include <chrono>

namespace varnel::shell {

struct ProgramTiming {
    std::chrono::milliseconds backup_first{750};
    std::chrono::milliseconds backup_period{std::chrono::seconds(1800)};   // backupTime
    std::chrono::milliseconds update_period{std::chrono::seconds(840)};    // updateTime
    std::chrono::milliseconds token_period{std::chrono::seconds(900)};     // checkTokenTime
    std::chrono::milliseconds token_jitter_unit{std::chrono::seconds(1)};  // times 1 to 60
    std::chrono::milliseconds sync_health_check{30000};
    std::chrono::milliseconds first_run_autostart{3000};
    std::chrono::milliseconds login_poll{1500};
    std::chrono::milliseconds login_finish_delay{500};
    std::chrono::milliseconds login_new_code_delay{500};

    // Every interval divided by `factor` (1 ms at least); a factor below 1 keeps the defaults.
    ProgramTiming scaled(double factor) const {
        if (!(factor > 1)) return *this;
        auto s = [factor](std::chrono::milliseconds d) {
            return std::max(std::chrono::milliseconds(1),
                            std::chrono::milliseconds(static_cast<long long>(d.count() / factor)));
        };
        ProgramTiming t;
        t.backup_first = s(backup_first);
        t.backup_period = s(backup_period);
        t.update_period = s(update_period);
        t.token_period = s(token_period);
        t.token_jitter_unit = s(token_jitter_unit);
        t.sync_health_check = s(sync_health_check);
        t.first_run_autostart = s(first_run_autostart);
        t.login_poll = s(login_poll);
        t.login_finish_delay = s(login_finish_delay);
        t.login_new_code_delay = s(login_new_code_delay);
        return t;
    }
};

}  // namespace varnel::shell
