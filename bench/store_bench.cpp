// The variable store under a script's loop, with 3 and with 5,000 variables stored:
// - whole loop passes through the step loop: Increment Variable + IF Expression, and a pass
//   with three variable writes (the loop's own variable, two increments) and an IF;
// - the floor: the same reads, writes and number formatting on a std::unordered_map;
// - the store's own operations (read, size, write, a "%name" expansion);
// - natively, the stores considered for the registry, measured doing one pass's work (one
//   read-modify-write and one read of a counter): LMDB and SQLite (ZELKO_STORE_ALTERNATIVES).
// Every time is wall-clock: under Wine the registry's work is done in the wineserver, outside
// this process. After the table the figures per pass are printed side by side; with
// --benchmark_repetitions the median of the repetitions is used.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "actions/families.h"
#include "engine/step_loop.h"
#include "platform/registry.h"
#include "run/blocks.h"
#include "run/log.h"
#include "script/catalogue.h"
#include "script/documents.h"
#include "store/registry.h"
#include "store/settings.h"
#include "vars/expand.h"
#include "vars/formula.h"
#include "vars/store.h"

#if ZELKO_STORE_ALTERNATIVES
#include <lmdb.h>
#include <sqlite3.h>
#endif

namespace {

constexpr int kSlot = 7;
constexpr int kPasses = 2000;
constexpr const char* kUserKey = "ZelkoStoreBench";

std::string filler(int k) {
  std::string name = "list[";
  name += std::to_string(k);
  name += ']';
  return name;
}

// The store holds `stored` variables: the ones the loop uses and fillers ("list[k]").
void fill_store(int stored, int used) {
  settings::config().user_registry_key = kUserKey;
  vars::delete_all_variables();
  for (int k = 0; k < stored - used; ++k) vars::write_variable(filler(k), "item");
}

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

void output_to(script::Step& step, std::string_view variable) {
  script::Document& doc = script::document(kSlot);
  doc.set(step.output, "Variable");
  doc.set(step.output_target, variable);
}

void run_loop(benchmark::State& state) {
  run::set_log_level(0);
  for (auto _ : state) {
    run::reset_flow_state(kSlot);
    engine::run_steps(kSlot, 0);
  }
  state.counters["passes"] = kPasses;
  script::free_document(kSlot);
}

// Increment Variable and IF Expression, the loop of bench/scripts/million_passes.zks.
void increment_and_test(benchmark::State& state) {
  fill_store(int(state.range(0)), 1);
  actions::install_families();
  script::free_document(kSlot);
  add("Start 'For' Loop", std::to_string(kPasses));
  output_to(add("Increment Variable"), "%count");
  add("IF Expression", "%count > 2000000000");
  add("Comment", "never");
  add("END IF");
  add("NEXT LOOP");
  run_loop(state);
}
BENCHMARK(increment_and_test)->Arg(3)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Three writes a pass: the loop's variable and two increments; then an IF on one of them.
void three_writes(benchmark::State& state) {
  fill_store(int(state.range(0)), 3);
  actions::install_families();
  script::free_document(kSlot);
  output_to(add("Start 'For' Loop", std::to_string(kPasses)), "%i");
  output_to(add("Increment Variable"), "%a");
  output_to(add("Increment Variable"), "%b");
  add("IF Expression", "%a > %i");
  add("Comment", "never");
  add("END IF");
  add("NEXT LOOP");
  run_loop(state);
}
BENCHMARK(three_writes)->Arg(3)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: what a pass of increment_and_test does with its variable, on a map in memory.
void floor_map(benchmark::State& state) {
  std::unordered_map<std::string, std::string> map;
  for (int k = 0; k < int(state.range(0)) - 1; ++k) map[filler(k)] = "item";
  size_t sink = 0;
  for (auto _ : state) {
    map["count"].assign(1, '0');
    for (int pass = 0; pass < kPasses; ++pass) {
      const std::string& value = map["count"];                       // Increment: read
      const float next = float(std::strtod(value.c_str(), nullptr)) + 1;
      map["count"] = vars::FormatNumber(next, 15);                   // and write
      sink += std::strtod(map["count"].c_str(), nullptr) > 2e9;      // IF: read, compare
    }
  }
  benchmark::DoNotOptimize(sink);
  state.counters["passes"] = kPasses;
}
BENCHMARK(floor_map)->Arg(3)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The store's operations, one per iteration.
void store_operation(benchmark::State& state, int which) {
  fill_store(int(state.range(0)), 1);
  vars::write_variable("count", "17");
  std::string value;
  uint64_t n = 0;
  for (auto _ : state) {
    switch (which) {
      case 0: vars::read_variable("count", &value); break;
      case 1: n += vars::variable_size("count"); break;
      case 2: vars::write_variable("count", std::to_string(++n % 1000)); break;
      case 3: value = vars::ExpandText("%count > 5", 0, 0); break;
    }
    benchmark::DoNotOptimize(value.data());
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK_CAPTURE(store_operation, read, 0)->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(store_operation, size, 1)->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(store_operation, write, 2)->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(store_operation, expand, 3)->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

#if ZELKO_STORE_ALTERNATIVES
// The stores considered, each doing one pass's work per iteration: read the counter, write it
// back one higher (one transaction, as each step's write must be on its own), read it again.
std::filesystem::path g_scratch;

std::string pass_value(const std::string& old) {
  return vars::FormatNumber(float(std::strtod(old.c_str(), nullptr)) + 1, 15);
}

// (flags 0: the file written with ordinary writes; MDB_WRITEMAP: through the writable map.)
void lmdb_pass(benchmark::State& state, unsigned flags) {
  const std::string file = (g_scratch / ("alt-" + std::to_string(flags) + "-" + std::to_string(state.range(0)) + ".mdb")).string();
  MDB_env* env = nullptr;
  mdb_env_create(&env);
  mdb_env_set_mapsize(env, size_t(1) << 28);
  if (mdb_env_open(env, file.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOTLS | flags, 0600) != 0) {
    state.SkipWithError("cannot open the LMDB file");
    return;
  }
  MDB_dbi dbi = 0;
  MDB_txn* txn = nullptr;
  mdb_txn_begin(env, nullptr, 0, &txn);
  mdb_dbi_open(txn, nullptr, 0, &dbi);
  for (int k = 0; k < int(state.range(0)); ++k) {
    std::string key = filler(k);
    MDB_val kv{key.size(), key.data()}, vv{5, const_cast<char*>("item")};
    mdb_put(txn, dbi, &kv, &vv, 0);
  }
  mdb_txn_commit(txn);
  std::string name = "count", value = "0";
  MDB_val key{name.size(), name.data()};
  MDB_txn* reader = nullptr;
  mdb_txn_begin(env, nullptr, MDB_RDONLY, &reader);
  mdb_txn_reset(reader);
  for (auto _ : state) {
    MDB_txn* w = nullptr;
    mdb_txn_begin(env, nullptr, 0, &w);
    MDB_val got{};
    std::string old = mdb_get(w, dbi, &key, &got) == 0 ? std::string(static_cast<char*>(got.mv_data), got.mv_size) : "";
    value = pass_value(old);
    MDB_val put{value.size(), value.data()};
    mdb_put(w, dbi, &key, &put, 0);
    mdb_txn_commit(w);
    mdb_txn_renew(reader);
    mdb_get(reader, dbi, &key, &got);
    benchmark::DoNotOptimize(got.mv_data);
    mdb_txn_reset(reader);
  }
  mdb_txn_abort(reader);
  mdb_env_close(env);
}
BENCHMARK_CAPTURE(lmdb_pass, writes, 0u)->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(lmdb_pass, map, unsigned(MDB_WRITEMAP))->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void sqlite_pass(benchmark::State& state) {
  const std::string file = (g_scratch / ("alt-" + std::to_string(state.range(0)) + ".db")).string();
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
               "CREATE TABLE IF NOT EXISTS v(name TEXT PRIMARY KEY COLLATE NOCASE, data BLOB)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int k = 0; k < int(state.range(0)); ++k) {
    std::string sql = "INSERT OR REPLACE INTO v VALUES('" + filler(k) + "', 'item')";
    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt *get = nullptr, *put = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM v WHERE name = 'count'", -1, &get, nullptr);
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO v VALUES('count', ?)", -1, &put, nullptr);
  auto read = [&] {
    std::string value;
    if (sqlite3_step(get) == SQLITE_ROW)
      value.assign(static_cast<const char*>(sqlite3_column_blob(get, 0)), size_t(sqlite3_column_bytes(get, 0)));
    sqlite3_reset(get);
    return value;
  };
  for (auto _ : state) {
    std::string value = pass_value(read());
    sqlite3_bind_blob(put, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
    sqlite3_step(put);
    sqlite3_reset(put);
    benchmark::DoNotOptimize(read().size());
  }
  sqlite3_finalize(get);
  sqlite3_finalize(put);
  sqlite3_close(db);
}
BENCHMARK(sqlite_pass)->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond)->UseRealTime();
#endif

// Keeps the wall-clock time per iteration of every run (the repetitions of one benchmark are
// kept apart, and the aggregates passed over), for the summary after the table.
class Collector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations == 0) continue;
      times[r.benchmark_name()].push_back(r.real_accumulated_time / double(r.iterations));
    }
  }
  // Median seconds per iteration; 0 when the benchmark did not run.
  double seconds(const std::string& name) const {
    auto it = times.find(name);
    if (it == times.end() || it->second.empty()) return 0;
    std::vector<double> t = it->second;
    std::sort(t.begin(), t.end());
    return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> times;
};

void print_summary(const Collector& c) {
  auto pass_us = [&](const std::string& name) { return c.seconds(name) * 1e6 / kPasses; };
  auto op_us = [&](const std::string& name) { return c.seconds(name) * 1e6; };
  std::printf("\nmicroseconds a pass (wall clock, median of the runs)        3 stored    5,000 stored\n");
  auto row = [](const char* what, double a, double b) {
    if (a > 0 || b > 0) std::printf("  %-56s %9.2f %15.2f\n", what, a, b);
  };
  row("Increment Variable + IF Expression", pass_us("increment_and_test/3/real_time"),
      pass_us("increment_and_test/5000/real_time"));
  row("three writes + IF (loop variable, two increments)", pass_us("three_writes/3/real_time"),
      pass_us("three_writes/5000/real_time"));
  row("floor: the same work on a std::unordered_map", pass_us("floor_map/3/real_time"),
      pass_us("floor_map/5000/real_time"));
  for (const char* op : {"read", "size", "write", "expand"}) {
    const std::string name = std::string("store_operation/") + op;
    row(("store operation: " + std::string(op)).c_str(), op_us(name + "/3/real_time"),
        op_us(name + "/5000/real_time"));
  }
  row("LMDB, one read-modify-write transaction + a read", op_us("lmdb_pass/writes/3/real_time"),
      op_us("lmdb_pass/writes/5000/real_time"));
  row("the same, written through the writable map", op_us("lmdb_pass/map/3/real_time"),
      op_us("lmdb_pass/map/5000/real_time"));
  row("SQLite, one read-modify-write statement + a read", op_us("sqlite_pass/3/real_time"),
      op_us("sqlite_pass/5000/real_time"));
  const double pass3 = pass_us("increment_and_test/3/real_time"), pass5k = pass_us("increment_and_test/5000/real_time");
  const double floor3 = pass_us("floor_map/3/real_time");
  if (pass3 > 0 && pass5k > 0) std::printf("pass with 5,000 stored / pass with 3 stored: %.2f\n", pass5k / pass3);
  if (pass3 > 0 && floor3 > 0) std::printf("pass / floor (3 stored): %.1f\n", pass3 / floor3);
}

// Points the native store at a scratch folder (the Windows build ignores it).
std::filesystem::path scratch_store() {
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("zelko-store-bench-" + std::to_string(stamp));
  std::filesystem::create_directories(dir);
  static std::string env;
  env = "ZELKO_REGISTRY=" + (dir / "registry").string();
  putenv(env.data());
  platform::registry::close_store();
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = scratch_store();
#if ZELKO_STORE_ALTERNATIVES
  g_scratch = dir;
#endif
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_summary(collector);
  benchmark::Shutdown();
  settings::config().user_registry_key = kUserKey;
  vars::delete_all_variables();
  registry::remove_key(std::string("SOFTWARE\\") + kUserKey);
  platform::registry::close_store();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
