// Loop passes per second through the whole step loop: a FOR loop whose body increments a
// variable and tests it with IF Expression; the same without the variable (the engine, the
// loop and the condition alone); and a loop whose IF skips a long block (the partner scans
// over a large body).
#include <benchmark/benchmark.h>

#include <string>

#include "store/settings.h"
#include "actions/families.h"
#include "engine/step_loop.h"
#include "run/blocks.h"
#include "run/log.h"
#include "script/catalogue.h"
#include "script/documents.h"
#include "vars/store.h"

namespace {

constexpr int kSlot = 7;
constexpr int kPasses = 20000;

script::Step& add(std::string_view action, std::string_view text = {}) {
  script::Document& doc = script::document(kSlot);
  catalogue::Entry entry;
  catalogue::lookup_action(action, &entry);
  script::Step s;
  doc.set(s.action, action);
  doc.set(s.text, text);
  s.family = entry.family;
  doc.steps.push_back(s);
  return doc.steps.back();
}

void start_script(int passes) {
  actions::install_families();
  script::free_document(kSlot);
  script::document(kSlot).path = "Bench.zks";
  add("Start 'For' Loop", std::to_string(passes));
}

void end_script() { add("NEXT LOOP"); }

void run(benchmark::State& state, int passes) {
  run::set_log_level(0);
  for (auto _ : state) {
    run::reset_flow_state(kSlot);
    engine::run_steps(kSlot, 0);
  }
  state.SetItemsProcessed(state.iterations() * passes);
  state.counters["passes/s"] = benchmark::Counter(double(state.iterations()) * passes, benchmark::Counter::kIsRate);
  script::free_document(kSlot);
}

// The measured script: increment %count, test it, and a step in the IF block.
void increment_and_test(benchmark::State& state) {
  settings::config().user_registry_key = "ZelkoFlowBench";
  vars::delete_all_variables();
  start_script(kPasses);
  script::Document& doc = script::document(kSlot);
  script::Step& inc = add("Increment Variable");
  doc.set(inc.output, "Variable");
  doc.set(inc.output_target, "%count");
  add("IF Expression", "%count > 2000000000");
  add("Comment", "never");
  add("END IF");
  end_script();
  run(state, kPasses);
  vars::delete_all_variables();
  settings::config().user_registry_key.clear();
}
BENCHMARK(increment_and_test)->Unit(benchmark::kMillisecond);

void loop_and_condition(benchmark::State& state) {
  start_script(kPasses);
  add("IF Expression", "2 > 3");
  add("Comment", "never");
  add("END IF");
  end_script();
  run(state, kPasses);
}
BENCHMARK(loop_and_condition)->Unit(benchmark::kMillisecond);

// Each pass: the false IF scans forward over the block, NEXT LOOP back over the body.
void long_skipped_block(benchmark::State& state) {
  const int block = int(state.range(0));
  start_script(kPasses);
  add("IF Text", "");
  for (int k = 0; k < block; ++k) add("Comment", "skipped");
  add("END IF");
  end_script();
  run(state, kPasses);
}
BENCHMARK(long_skipped_block)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
