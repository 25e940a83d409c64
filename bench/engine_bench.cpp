// The run engine's own cost: the step loop at log level 0 over a million "Comment" steps, and
// one log line (open, append, close) against a plain fopen/fputs/fclose of the same line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "actions/families.h"
#include "engine/step_loop.h"
#include "run/log.h"
#include "platform/fs.h"
#include "script/documents.h"

namespace {

// Slot 7 is freed both before filling and after timing, so the benchmark leaves it empty.
constexpr int kSlot = 7;
constexpr int kSteps = 1000000;
const char* const kLine = "[STEP 12]: Write to Log \"a step line of an ordinary length, 60 chars\"";

void fill_comments() {
  actions::install_families();
  script::free_document(kSlot);
  script::Document& doc = script::document(kSlot);
  script::Step s;
  doc.set(s.action, "Comment");
  doc.set(s.text, "nothing to see");
  // The family is set as a number here, not through a catalogue lookup.
  s.family = 16;
  doc.steps.assign(kSteps, s);
}

void BM_StepLoopComments(benchmark::State& state) {
  fill_comments();
  // Log level 0 keeps logging out of the measured step loop.
  run::set_log_level(0);
  for (auto _ : state) {
    engine::RunOutcome out = engine::run_steps(kSlot, 0);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kSteps);
  // kIsRate with kInvert turns steps per second into seconds per step.
  state.counters["per_step"] =
      benchmark::Counter(double(state.iterations()) * kSteps, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  script::free_document(kSlot);
}
BENCHMARK(BM_StepLoopComments)->Unit(benchmark::kMillisecond)->MinTime(2.0);

std::string scratch_log() { return platform::fs::temp_folder() + "zelko_engine_bench.log"; }

void BM_LogLine(benchmark::State& state) {
  std::string path = scratch_log();
  // The log file is removed first, so the run appends to a new, empty file.
  platform::fs::remove_file(path);
  run::use_log_file(path);
  // Level 1 lets log_line write. The level goes back to 0 afterwards, so later benchmarks don't
  // log.
  run::set_log_level(1);
  for (auto _ : state) run::log_line(kLine);
  run::set_log_level(0);
  platform::fs::remove_file(path);
}
BENCHMARK(BM_LogLine);

void BM_PlainAppend(benchmark::State& state) {
  std::string path = scratch_log();
  platform::fs::remove_file(path);
  std::string line = std::string(kLine) + "\r\n";
  for (auto _ : state) {
    // Opening and closing on every iteration matches the open, append and close that each log line
    // costs.
    FILE* f = std::fopen(path.c_str(), "ab");
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
  platform::fs::remove_file(path);
}
BENCHMARK(BM_PlainAppend);

}  // namespace

BENCHMARK_MAIN();
