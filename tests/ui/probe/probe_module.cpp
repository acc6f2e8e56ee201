// The widget probe's place in the probed test build: a module that, when VARNEL_TEST_PROBE_DIR
// is set, looks for a test's request every 50 ms on the interface thread and answers it with
// what the windows show (probe/probe_protocol.h). Linked only into VarnelUpdaterProbed.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <wx/module.h>
#include <wx/timer.h>

#include "platform/text.h"
#include "probe/probe_protocol.h"
#include "probe/widget_probe.h"

namespace {

namespace fs = std::filesystem;

// Looks for a request every 50 ms on the interface thread and answers it.
class Probe final : public wxEvtHandler {
  public:
    explicit Probe(fs::path folder) : folder_(std::move(folder)), timer_(this) {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { poll(); });
        timer_.Start(50);
    }
    ~Probe() override { timer_.Stop(); }

  private:
    void poll() {
        const fs::path request = folder_ / varnel::test::probe::kRequestFile;
        std::ifstream in(request);
        long long number = 0;
        if (!(in >> number)) return;
        in.close();
        nlohmann::json answer = {{"request", number}, {"windows", varnel::ui::describe_windows()}};
        const fs::path out = folder_ / varnel::test::probe::kAnswerFile;
        const fs::path part = out.string() + ".part";
        {
            std::ofstream file(part, std::ios::binary | std::ios::trunc);
            file << answer.dump();
        }
        std::error_code ec;
        fs::rename(part, out, ec);
        fs::remove(request, ec);
    }

    fs::path folder_;
    wxTimer timer_;
};

class ProbeModule final : public wxModule {
  public:
    bool OnInit() override {
        if (const char* folder = std::getenv(varnel::test::probe::kFolderVariable))
            probe_ = new Probe(varnel::platform::path_from_utf8(folder));
        return true;
    }
    void OnExit() override {
        delete probe_;
        probe_ = nullptr;
    }

  private:
    Probe* probe_ = nullptr;
    wxDECLARE_DYNAMIC_CLASS(ProbeModule);
};

wxIMPLEMENT_DYNAMIC_CLASS(ProbeModule, wxModule);

}  // namespace
