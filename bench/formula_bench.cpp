// Formula evaluations per second: plain arithmetic, a function call, a text function and a
// condition; and FormatNumber alone. The compared pair parses and evaluates one arithmetic
// formula every iteration, ours with its text result and muparser's (host build only) through
// SetExpr and Eval.
#include <benchmark/benchmark.h>

#include <string>

#if ZELKO_HAVE_MUPARSER
#include <muParser.h>
#endif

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

constexpr const char* kComparedFormula = "=(3.5+4)*2/7-1.25*(8-2.5)/3";

// Both evaluators must agree on the compared formula before either is timed.
bool compared_values_agree(benchmark::State& state) {
  const double ours = vars::EvaluateFormula(kComparedFormula);
#if ZELKO_HAVE_MUPARSER
  mu::Parser parser;
  parser.SetExpr(kComparedFormula + 1);
  const double theirs = parser.Eval();
  if (ours != theirs) {
    state.SkipWithError("zelko and muparser disagree on the compared formula");
    return false;
  }
#else
  if (!(ours > -0.1488096 && ours < -0.1488095)) {  // -0.148809523809524
    state.SkipWithError("the compared formula gives a wrong value");
    return false;
  }
#endif
  return true;
}

void compared_zelko(benchmark::State& state) {
  if (!compared_values_agree(state)) return;
  std::string result;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vars::EvaluateFormula(kComparedFormula, &result));
    benchmark::DoNotOptimize(result.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(compared_zelko);

#if ZELKO_HAVE_MUPARSER
void compared_muparser(benchmark::State& state) {
  if (!compared_values_agree(state)) return;
  mu::Parser parser;
  for (auto _ : state) {
    parser.SetExpr(kComparedFormula + 1);
    benchmark::DoNotOptimize(parser.Eval());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(compared_muparser);
#endif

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
