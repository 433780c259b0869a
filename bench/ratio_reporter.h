// A console reporter that remembers each benchmark's time, so a program can
// print "ours vs the bare library" ratios against their targets at the end.
// With repetitions (scripts/run-benchmarks runs each benchmark several times,
// interleaved with its comparison) it keeps each one's best time: on a shared
// machine the slow runs measure the neighbours, the best one the code.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace quillory::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      const double t = r.GetAdjustedRealTime();
      auto [it, added] = times_.try_emplace(r.benchmark_name(), t);
      if (!added && t < it->second) it->second = t;
      const double s = t / benchmark::GetTimeUnitMultiplier(r.time_unit);
      auto [at, first] = seconds_.try_emplace(r.benchmark_name(), s);
      if (!first && s < at->second) at->second = s;
    }
  }

  // Prints ours/bare for two benchmarks by their full names; nothing when
  // either did not run.
  void print_ratio(const char* what, const std::string& ours, const std::string& bare, double target) const {
    auto a = times_.find(ours);
    auto b = times_.find(bare);
    if (a == times_.end() || b == times_.end() || b->second <= 0) return;
    const double ratio = a->second / b->second;
    std::printf("%-52s %7.2fx  (target <= %.1fx: %s)\n", what, ratio, target, ratio <= target ? "met" : "MISSED");
  }

  // Prints one benchmark's best time in milliseconds against a ceiling;
  // nothing when it did not run.
  void print_time(const char* what, const std::string& name, double ceiling_ms) const {
    auto a = seconds_.find(name);
    if (a == seconds_.end()) return;
    const double ms = a->second * 1e3;
    std::printf("%-52s %7.1f ms  (target <= %.0f ms: %s)\n", what, ms, ceiling_ms, ms <= ceiling_ms ? "met" : "MISSED");
  }

  // Prints the time per item of a run over `small_n` items and of one over
  // `large_n`, and how many times the second is the first; nothing when
  // either did not run.
  void print_per_item(const char* what, const std::string& small, double small_n, const std::string& large,
                      double large_n, double target) const {
    auto a = seconds_.find(small);
    auto b = seconds_.find(large);
    if (a == seconds_.end() || b == seconds_.end() || a->second <= 0) return;
    const double per_small = a->second / small_n * 1e6;
    const double per_large = b->second / large_n * 1e6;
    const double ratio = per_large / per_small;
    std::printf("%-52s %9.3f us at %.0f, %9.3f us at %.0f: %5.2fx  (target <= %.1fx: %s)\n", what, per_small,
                small_n, per_large, large_n, ratio, target, ratio <= target ? "met" : "MISSED");
  }

  // Prints one benchmark's best time beside its floor's, both in
  // milliseconds, and their ratio; nothing when either did not run.
  void print_beside(const char* what, const std::string& name, const char* floor_what,
                    const std::string& floor) const {
    auto a = seconds_.find(name);
    auto b = seconds_.find(floor);
    if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) return;
    std::printf("%-52s %7.1f ms  (%s %.1f ms: %.2fx)\n", what, a->second * 1e3, floor_what, b->second * 1e3,
                a->second / b->second);
  }

 private:
  std::map<std::string, double> times_;
  std::map<std::string, double> seconds_;
};

// A benchmark program's main: runs its benchmarks with a RatioReporter, then
// `print(reporter)` prints the ratio lines after the table.
template <class Print>
int run_with_ratios(int argc, char** argv, Print print) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  print(reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace quillory::bench
