// Decompression speed of the program's blocks against zlib's inflate, on the same script
// text. Both report bytes of output per second; the ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "script/catalogue.h"
#include "script/compress.h"
#include "zlib_inflate.h"

namespace {

// A script of a few MB in the form scripts are written: tagged step records, CR LF lines,
// tab indents, a mix of actions, texts, variables and failure modes.
std::string generate_script(size_t size) {
  // The fixed seed makes the generated text identical on every run, so the compression ratio and
  // the byte rates stay comparable from run to run while the action catalogue stays unchanged.
  std::mt19937 rng(2024);
  static const char* const kWords[] = {"Untitled", "Notepad", "invoice", "report", "customer", "total",
                                       "C:\\Data\\", "Export", "{Enter}", "%counter", "{Tab}", "result",
                                       "Save As", "OK", "Cancel", "weekly", "summary", ".xlsx", "row", "column"};
  // The empty entry writes no options element, because the options check further down skips an
  // empty string; about one step in six has none.
  static const char* const kOptions[] = {"Partial Title,Activate", "Left,Down+Up", "Equals Exact Value", "",
                                         "Case Sensitive", "Wait for Window,First"};
  static const char* const kFailureModes[] = {"Stop Run", "Jump to Label", "Continue", "Retry Step"};
  // Joins n random words with single spaces. With n = 0 it returns an empty string, which the
  // comment line can get from rng() % 8, giving "Step 5: " with nothing after it.
  auto words = [&](unsigned n) {
    std::string s;
    for (unsigned i = 0; i < n; ++i) {
      if (i) s += ' ';
      s += kWords[rng() % std::size(kWords)];
    }
    return s;
  };
  std::string s = "<?xml version=\"1.0\"?>\r\n<Zelko>\r\n";
  // The loop checks the size only between steps, so the text runs past the requested size by up to
  // one step record, plus the closing tag. The step number is used only in the comment text.
  for (int step = 1; s.size() < size; ++step) {
    // The chosen action's has_output and has_failure_mode flags decide whether the output and
    // onfail elements are written.
    const catalogue::Action& a = catalogue::kActions[rng() % catalogue::kActionCount];
    s += "<step>\r\n\t<action>";
    s += a.name;
    s += "</action>\r\n\t<text>" + words(1 + rng() % 6) + "</text>\r\n";
    if (rng() % 3 == 0) s += "\t<comment>Step " + std::to_string(step) + ": " + words(rng() % 8) + "</comment>\r\n";
    std::string options = kOptions[rng() % std::size(kOptions)];
    if (!options.empty()) s += "\t<options>" + options + "</options>\r\n";
    if (rng() % 2) s += "\t<timeout>" + std::to_string(rng() % 120) + "</timeout>\r\n";
    // Each of value1, value2 and value3 is written on its own with a chance of one in four, so a
    // step can have any subset of them.
    for (int v = 1; v <= 3; ++v)
      if (rng() % 4 == 0) s += "\t<value" + std::to_string(v) + ">" + words(1 + rng() % 3) + "</value" + std::to_string(v) + ">\r\n";
    if (a.has_output) s += "\t<output value=\"%out" + std::to_string(rng() % 50) + "\">Variable</output>\r\n";
    if (a.has_failure_mode)
      s += "\t<onfail value=\"label" + std::to_string(rng() % 20) + "\" image=\"0\" log=\"1\">" +
           kFailureModes[rng() % std::size(kFailureModes)] + "</onfail>\r\n";
    s += "\t<indents>" + std::to_string(rng() % 4) + "</indents>\r\n</step>\r\n";
  }
  return s + "</Zelko>\r\n";
}

// The function-local static is built once, on the first call, and every benchmark and main share
// it. That first call comes before any timed loop, in the setup of whichever benchmark runs first.
// Its size is at least 4u << 20 = 4,194,304 bytes.
const std::string& script() {
  static const std::string text = generate_script(4u << 20);
  return text;
}

void BM_Decompress(benchmark::State& state) {
  // Compression happens once, before timing, so only decompression is measured.
  const std::string block = compress::compress(script());
  // The output string lives outside the loop, so the last iteration's result is still there for
  // the round-trip check after timing.
  std::string out;
  for (auto _ : state) {
    compress::decompress(block, &out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != script()) state.SkipWithError("round trip failed");
  // The rate counts decompressed bytes, not compressed ones, so it compares directly with zlib's.
  // For example, 100 iterations count 100 times the script's size.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script().size()));
  // Compressed size over original size: a 1 MB block from a 4 MB text gives 0.25, and lower is
  // better.
  state.counters["ratio"] = double(block.size()) / double(script().size());
}

void BM_ZlibInflate(benchmark::State& state) {
  const std::string packed = zlib_side::pack(script());
  // The output is sized to the text's length before timing, while the decompress benchmark starts
  // with an empty string.
  std::string out(script().size(), '\0');
  for (auto _ : state) {
    zlib_side::unpack(packed, &out);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != script()) state.SkipWithError("round trip failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script().size()));
  state.counters["ratio"] = double(packed.size()) / double(script().size());
}

void BM_Compress(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compress::compress(script()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(script().size()));
}

// A script load looks every step's action up: 100,000 names in the case scripts write them.
void BM_LookupAction(benchmark::State& state) {
  std::vector<std::string> names;
  std::mt19937 rng(5);
  // Every third name (i % 3 == 0) is lowercased and every fiftieth gets a suffix. Multiples of
  // 150, including i = 0, get both.
  for (int i = 0; i < 100000; ++i) {
    std::string name = catalogue::kActions[rng() % catalogue::kActionCount].name;
    if (i % 3 == 0)
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (i % 50 == 0) name += " (old)";  // not in the catalogue
    names.push_back(name);
  }
  // The catalogue is loaded before timing, so only the lookups are measured.
  catalogue::load_catalogue(catalogue::catalogue_text());
  for (auto _ : state) {
    int32_t sum = 0;
    for (const std::string& name : names) {
      catalogue::Entry e;
      catalogue::lookup_action(name, &e);
      // The family is added even when the lookup misses, so hits and misses cost the same in the
      // sum.
      sum += e.family;
    }
    benchmark::DoNotOptimize(sum);
  }
  // Each iteration counts 100,000 lookups.
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

// The compared pair runs for at least one second each, which steadies the rates main divides.
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupAction)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's output rate so that the ratio can be printed after the table.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  // The console table is printed first. The rate is then taken from the bytes_per_second counter
  // that SetBytesProcessed produces, keyed by function name, so a later run of the same function
  // overwrites an earlier one.
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) rates[r.run_name.function_name] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // operator[] yields 0 for a benchmark that did not run, for example one left out by a filter,
  // and the check below then skips the ratio line.
  double ours = reporter.rates["BM_Decompress"], zlib = reporter.rates["BM_ZlibInflate"];
  std::printf("script text: %zu bytes\n", script().size());
  // A ratio above 1 means our decompression is faster: 800 MB/s against 400 MB/s prints 2.00.
  if (ours > 0 && zlib > 0)
    std::printf("decompress %.0f MB/s, zlib inflate %.0f MB/s, ratio %.2f\n", ours / 1e6, zlib / 1e6, ours / zlib);
  return 0;
}
