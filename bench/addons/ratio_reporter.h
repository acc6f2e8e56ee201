#pragma once
// A console reporter that also prints, at the end, the ratio of each measured benchmark to its
// reference (the benchmark whose name is the same with "Reference" in place of "Ours"), from the
// medians of the repetitions so that one disturbed run does not decide.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& [name, ours] : times_) {
            auto at = name.find("Ours");
            if (at == std::string::npos) continue;
            std::string reference = name;
            reference.replace(at, 4, "Reference");
            auto it = times_.find(reference);
            if (it == times_.end() || it->second <= 0) continue;
            std::printf("RATIO %s / %s = %.3f\n", name.c_str(), reference.c_str(),
                        ours / it->second);
        }
    }

  private:
    std::map<std::string, double> times_;
};
