// Expansions per second of a step parameter: five variable references and two date tokens
// (the variables read from the store, as every run reads them), and a plain text that takes
// the fast path. Natively the store is a scratch database; on Windows the variables live
// under a key of the bench's own, removed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/registry.h"
#include "store/settings.h"
#include "run/log.h"
#include "platform/registry.h"
#include "vars/expand.h"
#include "vars/store.h"

namespace {

constexpr int kDocument = 0;
constexpr const char* kUserKey = "ZelkoExpandBench";

void store_variables() {
  settings::config().user_registry_key = kUserKey;
  vars::delete_all_variables();
  const char* variables[][2] = {
      {"customer", "Jane Roe"}, {"order_no", "A-10442"}, {"qty", "3"}, {"item", "widget"},
      {"price", "12.50"},       {"counter", "17"},       {"path", "C:\\Data"},
      {"customer_id", "9981"},  {"total", "37.50"},      {"status", "open"},
  };
  for (const auto& v : variables) vars::write_variable(v[0], v[1]);
}

void expand(benchmark::State& state, const char* text) {
  run::set_log_level(0);
  store_variables();
  size_t length = 0;
  for (auto _ : state) {
    std::string out = vars::ExpandText(text, kDocument, 0);
    length += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  benchmark::DoNotOptimize(length);
  state.SetItemsProcessed(state.iterations());
  state.counters["expansions/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(expand, five_variables_two_tokens,
                  "Order %customer/%order_no: %qty x %item at %price on {year}-{month}")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(expand, plain_text, "Order of three widgets at twelve fifty")
    ->Unit(benchmark::kNanosecond)
    ->UseRealTime();

// Points the native store at a scratch database (the Windows build ignores it).
std::filesystem::path scratch_store() {
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zelko-expand-bench-" + std::to_string(stamp));
  std::filesystem::create_directories(dir);
  static std::string env;
  env = "ZELKO_REGISTRY=" + (dir / "registry.db").string();
  putenv(env.data());
  platform::registry::close_store();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = scratch_store();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  settings::config().user_registry_key = kUserKey;
  vars::delete_all_variables();
  registry::remove_key(std::string("SOFTWARE\\") + kUserKey);
  platform::registry::close_store();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
