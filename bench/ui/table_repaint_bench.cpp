// One repaint of the overview's drawn table with 300 rows and 60 columns, against the budget
// of one frame at 60 Hz (16.7 ms). The canvas is capped at a 1600 by 1000 screen's room, as
// the window caps it, so a repaint draws what is visible of the whole table; a second run
// scrolls to the middle. Also timed: handing the table new data (measuring every cell), which
// each rendering does. Needs an X display (xvfb-run).
// Printed: RATIO lines, the median time of each against the 16.7 ms frame.
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/init.h>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <map>

#include "ui/overview/overview_table.h"

namespace {

using namespace varnel;
namespace ov = overview;

constexpr double FRAME_MS = 1000.0 / 60;

ui::OverviewTable* g_table = nullptr;
std::vector<ov::TableColumn> g_columns;
std::vector<ov::TableRow> g_rows;

void make_data() {
    g_columns = {{"角色 / 装等", {}}, {"服务器", {}}};
    for (int c = 2; c < 60; ++c) g_columns.push_back({fmt::format("时空扭曲徽章{}", c), 96});
    for (int r = 0; r < 300; ++r) {
        ov::TableRow row;
        row.cells.push_back(
            ov::cell(fmt::format("角色{:03} · {}", r, 600 - r % 50), 600.0 - r % 50));
        row.cells.back().color = "#3fc7eb";
        row.cells.push_back(ov::cell(r % 2 ? "Firemaw" : "阿拉希", r % 2 ? "Firemaw" : "阿拉希"));
        for (int c = 2; c < 60; ++c) {
            ov::Cell cell =
                ov::cell(fmt::format("{:L}", (r * 37 + c * 101) % 100000), double(r + c));
            if (c % 5 == 0) cell.tip = "○ 首领一\n● 首领二";
            if (c % 7 == 0) cell.badge = "#203642";
            row.cells.push_back(std::move(cell));
        }
        g_rows.push_back(std::move(row));
    }
    ov::TableRow total;
    total.total = true;
    total.cells.resize(60);
    total.cells[0] = ov::cell("合计");
    g_rows.push_back(std::move(total));
}

void repaint(benchmark::State& state, bool middle) {
    ui::TableCanvas* canvas = g_table->canvas();
    const wxSize size = canvas->GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    if (middle) {
        // Scrolled to the middle of both directions through the model the canvas draws.
        auto& model = const_cast<ov::TableModel&>(canvas->model());
        model.scroll_to(model.max_scroll_x() / 2, model.max_scroll_y() / 2);
    }
    for (auto _ : state) canvas->draw(dc, size);
    state.counters["width"] = size.x;
    state.counters["height"] = size.y;
}

void BM_RepaintTop(benchmark::State& state) { repaint(state, false); }
void BM_RepaintMiddle(benchmark::State& state) { repaint(state, true); }

void BM_SetData(benchmark::State& state) {
    for (auto _ : state) g_table->set_data(g_columns, g_rows);
}

class FrameReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.aggregate_name == "median")
                ms_[run.run_name.function_name] = run.GetAdjustedRealTime();  // the unit is ms
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, ms] : ms_)
            std::printf("RATIO %s / frame of %.1f ms = %.3f (%.2f ms)\n", name.c_str(), FRAME_MS,
                        ms / FRAME_MS, ms);
    }

  private:
    std::map<std::string, double> ms_;
};

}  // namespace

BENCHMARK(BM_RepaintTop)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RepaintMiddle)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_SetData)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "cannot initialise wxWidgets (is DISPLAY set?)\n");
        return 1;
    }
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(1600, 1000));
    g_table = new ui::OverviewTable(frame, wxString::FromUTF8("货币与金币"),
                                    [](const ov::IconKey&) -> const wxBitmap* { return nullptr; });
    make_data();
    g_table->set_data(g_columns, g_rows);
    g_table->limit_canvas(wxSize(1560, 900));
    g_table->SetSize(g_table->GetBestSize());
    frame->Show();
    g_table->Layout();
    wxTheApp->Yield();

    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    frame->Destroy();
    wxEntryCleanup();
    return 0;
}
