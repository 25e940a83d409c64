// Formula evaluations per second: plain arithmetic, a function call, a text function and a
// condition; and FormatNumber alone.
#include <benchmark/benchmark.h>

#include <string>

#include "vars/condition.h"
#include "vars/formula.h"

namespace {

void evaluate(benchmark::State& state, const char* formula) {
  std::string result;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vars::EvaluateFormula(formula, &result));
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(evaluate, arithmetic, "=(3+4)*2/7-1");
BENCHMARK_CAPTURE(evaluate, function, "=ROUND(SQRT(2)*100,2)+MAX(3,4)");
BENCHMARK_CAPTURE(evaluate, text, "=MID(\"abcdef\",2,3)&LEFT(\"xyz\",1)");
BENCHMARK_CAPTURE(evaluate, plain_number, "=12345.678");

void condition(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vars::EvaluateCondition("5 >= 3 && abc = abc"));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(condition);

void format_number(benchmark::State& state) {
  double x = 1.0 / 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vars::FormatNumber(x, 15));
    x += 1.25;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(format_number);

}  // namespace

BENCHMARK_MAIN();
