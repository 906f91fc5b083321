// Console reporter that also keeps each run's real time per iteration (and
// its unit) by benchmark name, so a program can print a figure beside the
// baseline it measured in the same run. Runs that failed are not kept.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations == 0 || run.error_occurred) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      units_[run.benchmark_name()] = benchmark::GetTimeUnitString(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // 0 when no run of that name was kept.
  double Time(const std::string& name) const {
    const auto found = times_.find(name);
    return found == times_.end() ? 0.0 : found->second;
  }
  std::string Unit(const std::string& name) const {
    const auto found = units_.find(name);
    return found == units_.end() ? std::string() : found->second;
  }
  const std::map<std::string, double>& Times() const { return times_; }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, std::string> units_;
};
