// The file services behind Count File Lines, Search in File and Copy File, as a command that
// bench/scripts/files_bench.sh times with hyperfine beside wc -l, grep -c -F and cp:
//
//   files_bench count FILE            prints the line count as Count File Lines gives it
//   files_bench search FILE TEXT      prints the offset of TEXT's first occurrence (or nothing)
//   files_bench copy FROM TO          copies as Copy File does
//
// Without arguments it runs Google Benchmark over the in-memory loops (line breaks and byte
// search on 64 MiB), which shows what the loops cost apart from reading the disk.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "files/content.h"
#include "platform/fs.h"

namespace {

std::string sample(size_t size) {
  std::string s;
  s.reserve(size);
  unsigned seed = 16;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    size_t line = (seed >> 16) % 120;
    for (size_t i = 0; i < line; ++i) s.push_back(char('a' + (seed >> (i % 16)) % 26));
    s += "\r\n";
  }
  s.resize(size);
  return s;
}

const std::string& text() {
  static const std::string t = sample(size_t(64) << 20);
  return t;
}

void BM_LineBreaks(benchmark::State& state) {
  for (auto _ : state) {
    files::LineBreakCounter counter;
    counter.add(text());
    benchmark::DoNotOptimize(counter.breaks());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_LineBreaks)->Unit(benchmark::kMillisecond);

void BM_FindBytes(benchmark::State& state) {
  const std::string needle = "zelko needle";  // not in the text: every byte is looked at
  for (auto _ : state) benchmark::DoNotOptimize(files::find_bytes(text(), needle));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
}
BENCHMARK(BM_FindBytes)->Unit(benchmark::kMillisecond);

int usage() {
  std::fputs("usage: files_bench [count FILE | search FILE TEXT | copy FROM TO]\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1 || std::strncmp(argv[1], "--benchmark", 11) == 0) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
  }
  const std::string what = argv[1];
  if (what == "count" && argc == 3) {
    std::printf("%llu\n", static_cast<unsigned long long>(files::count_file_lines(argv[2])));
    return 0;
  }
  if (what == "search" && argc == 4) {
    uint64_t offset = 0;
    files::Search found = files::find_in_file(argv[2], argv[3], 1, &offset, [](uint64_t) { return true; });
    if (found == files::Search::kFound) std::printf("%llu\n", static_cast<unsigned long long>(offset));
    return found == files::Search::kCannotRead ? 1 : 0;
  }
  if (what == "copy" && argc == 4) {
    std::string why;
    if (platform::fs::copy_file(argv[2], argv[3], &why)) return 0;
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  return usage();
}
