// Picture search on a 1920 x 1080 screen copy showing a flat user interface, for a 64 x 64
// picture near the bottom right: the program's search, the same search written the plain way
// (the first-pixel candidate scan the unit tests check against), and OpenCV's matchTemplate
// where it is installed (natively only, on one thread). The time to read the screen once is
// the yardstick. Before timing, the fast and plain searches must agree on every case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/unit/search_oracle.h"
#include "lib/search/find.h"

#if ZELKO_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

using picture::Colour;
using picture::Picture;
using picture::Pixels;
using picture::rgb;

constexpr int kWidth = 1920, kHeight = 1080, kSide = 64;
constexpr int kNeedleX = kWidth - kSide - 37, kNeedleY = kHeight - kSide - 29;
constexpr Colour kMagenta = 0xFF00FF;

void fill(Pixels& s, int x, int y, int w, int h, Colour c) {
  for (int j = std::max(y, 0); j < std::min(y + h, s.height); ++j)
    for (int i = std::max(x, 0); i < std::min(x + w, s.width); ++i) s.data[size_t(j) * size_t(s.width) + size_t(i)] = c;
}

Colour blend(Colour a, Colour b, int of255) {
  auto mix = [&](int ca, int cb) { return (ca * (255 - of255) + cb * of255) / 255; };
  return rgb(mix(picture::red(a), picture::red(b)), mix(picture::green(a), picture::green(b)),
             mix(picture::blue(a), picture::blue(b)));
}

// Lines of word-like marks in dark grey with lighter edges, as anti-aliased text looks.
void text(Pixels& s, std::mt19937& rng, int x, int y, int w, int h, Colour paper) {
  for (int line = y + 6; line + 9 < y + h; line += 18) {
    int at = x + 8;
    while (at + 40 < x + w) {
      int word = 12 + int(rng() % 50);
      for (int i = 0; i < word; ++i) {
        for (int j = 0; j < 9; ++j) {
          unsigned r = rng();
          if (r % 3) continue;
          int ink = 90 + int(r % 166);
          s.data[size_t(line + j) * kWidth + size_t(at + i)] = blend(paper, rgb(30, 30, 30), ink);
        }
      }
      at += word + 7;
      if (rng() % 9 == 0) break;
    }
  }
}

// An icon: a rounded coloured square with a gradient and a light symbol in it.
void icon(Pixels& s, int x, int y, int side, Colour base, unsigned seed) {
  std::mt19937 rng(seed);
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      int dx = std::min(i, side - 1 - i), dy = std::min(j, side - 1 - j);
      if (dx + dy < 4) continue;  // rounded corners
      Colour c = blend(base, rgb(255, 255, 255), (i + j) * 100 / (2 * side));
      if (std::abs(i - side / 2) < side / 6 || std::abs(j - side / 2) < side / 8) c = blend(c, 0xFFFFFF, 180);
      if (rng() % 23 == 0) c = blend(c, 0, 40);
      s.data[size_t(y + j) * kWidth + size_t(x + i)] = c;
    }
  }
}

// Desktop, windows with title bars, panels of text, toolbars of icons, a task bar.
Pixels make_screen() {
  Pixels s;
  s.resize(kWidth, kHeight);
  std::mt19937 rng(1905);
  fill(s, 0, 0, kWidth, kHeight, rgb(0, 99, 177));
  struct Window {
    int x, y, w, h;
  } windows[] = {{40, 30, 1100, 760}, {700, 200, 1180, 820}, {1500, 60, 380, 300}};
  unsigned seed = 1;
  for (const Window& w : windows) {
    fill(s, w.x - 1, w.y - 1, w.w + 2, w.h + 2, rgb(160, 160, 160));
    fill(s, w.x, w.y, w.w, 30, rgb(255, 255, 255));
    text(s, rng, w.x + 10, w.y + 6, 300, 20, rgb(255, 255, 255));
    fill(s, w.x, w.y + 30, w.w, w.h - 30, rgb(240, 240, 240));
    for (int i = 0; i * 40 + 40 < w.w; ++i) icon(s, w.x + 8 + i * 40, w.y + 36, 28, rgb(40 * (i % 6), 120, 200 - 20 * (i % 7)), seed++);
    int panel_y = w.y + 72;
    fill(s, w.x + 8, panel_y, w.w - 16, w.h - 80, rgb(255, 255, 255));
    text(s, rng, w.x + 8, panel_y, w.w - 16, w.h - 80 - 90, rgb(255, 255, 255));
  }
  // A tool window near the bottom right with large buttons: the picture looked for is one.
  fill(s, 1560, 900, 360, 180, rgb(243, 243, 243));
  for (int i = 0; i < 5; ++i) icon(s, 1570 + i * 68, 1000, 48, rgb(200 - 30 * i, 60 + 20 * i, 90), 100 + unsigned(i));
  fill(s, 0, kHeight - 40, 1560, 40, rgb(32, 32, 32));
  for (int i = 0; i < 12; ++i) icon(s, 8 + i * 48, kHeight - 36, 32, rgb(20 * i, 200 - 10 * i, 120), 200 + unsigned(i));
  return s;
}

const Pixels& screen() {
  static const Pixels s = make_screen();
  return s;
}

Picture cut(const Pixels& s, int x, int y) {
  Picture p;
  p.bits = 24;
  p.pixels.resize(kSide, kSide);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) p.pixels.data[size_t(j * kSide + i)] = s.at(x + i, y + j);
  return p;
}

struct Case {
  const char* name;
  Pixels screen;
  Picture picture;
  search::ImageOptions options;
};

// The three timed cases. Exact: the picture as the screen shows it. Tolerance: the screen
// shows it with every channel off by up to 8. Mask: a quarter of the picture (its top-left)
// is the mask colour, and the screen shows something else there.
std::vector<Case> make_cases() {
  std::vector<Case> cases;
  Picture button = cut(screen(), kNeedleX, kNeedleY);
  cases.push_back({"exact", screen(), button, {}});

  Case tol{"tolerance 10", screen(), button, {}};
  std::mt19937 rng(77);
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      Colour& c = tol.screen.data[size_t(kNeedleY + j) * kWidth + size_t(kNeedleX + i)];
      auto nudge = [&](int v) { return std::clamp(v + int(rng() % 17) - 8, 0, 255); };
      c = rgb(nudge(picture::red(c)), nudge(picture::green(c)), nudge(picture::blue(c)));
    }
  }
  tol.options.tolerance = 10;
  cases.push_back(tol);

  Case masked{"mask a quarter", screen(), button, {}};
  for (int j = 0; j < kSide / 2; ++j)
    for (int i = 0; i < kSide / 2; ++i) masked.picture.pixels.data[size_t(j * kSide + i)] = kMagenta;
  fill(masked.screen, kNeedleX, kNeedleY, kSide / 2, kSide / 2, rgb(10, 200, 10));
  masked.options.mask = kMagenta;
  cases.push_back(masked);

  Case absent{"not there", screen(), button, {}};
  fill(absent.screen, kNeedleX + 20, kNeedleY + 20, 8, 8, rgb(10, 200, 10));
  cases.push_back(absent);
  return cases;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> c = make_cases();
  return c;
}

void BM_ReadScreenOnce(benchmark::State& state) {
  const std::vector<Colour>& d = screen().data;
  for (auto _ : state) {
    Colour sum = 0;
    for (Colour c : d) sum ^= c;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size() * 4));
}

void BM_Fast(benchmark::State& state, int which, bool closest) {
  const Case& c = cases()[size_t(which)];
  search::ImageOptions o = c.options;
  o.closest = closest;
  search::ImageHit hit;
  for (auto _ : state) {
    hit = search::find_image_in(c.screen, c.picture, nullptr, o);
    benchmark::DoNotOptimize(hit.found);
  }
  state.counters["found"] = hit.found;
}

void BM_Plain(benchmark::State& state, int which) {
  const Case& c = cases()[size_t(which)];
  search::ImageHit hit;
  for (auto _ : state) {
    hit = oracle::find_image(c.screen, c.picture, nullptr, c.options);
    benchmark::DoNotOptimize(hit.found);
  }
  state.counters["found"] = hit.found;
}

#if ZELKO_HAVE_OPENCV
cv::Mat to_mat(const Pixels& p) {
  cv::Mat m(p.height, p.width, CV_8UC3);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      Colour c = p.at(x, y);
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(uchar(picture::blue(c)), uchar(picture::green(c)), uchar(picture::red(c)));
    }
  }
  return m;
}

// Squared differences everywhere, the best place taken from them; with the mask where the
// case has one.
void BM_OpenCV(benchmark::State& state, int which) {
  cv::setNumThreads(1);
  const Case& c = cases()[size_t(which)];
  cv::Mat image = to_mat(c.screen), templ = to_mat(c.picture.pixels), mask;
  if (c.options.mask != picture::kNoMask) {
    mask = cv::Mat(kSide, kSide, CV_8UC3);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x)
        mask.at<cv::Vec3b>(y, x) = c.picture.pixels.at(x, y) == c.options.mask ? cv::Vec3b(0, 0, 0) : cv::Vec3b(1, 1, 1);
  }
  cv::Mat result;
  cv::Point at;
  for (auto _ : state) {
    cv::matchTemplate(image, templ, result, cv::TM_SQDIFF, mask);
    double low = 0;
    cv::minMaxLoc(result, &low, nullptr, &at, nullptr);
    benchmark::DoNotOptimize(at);
  }
  state.counters["x"] = at.x;
  state.counters["y"] = at.y;
}
#endif

// The fast search must give what the plain one gives, closest match included.
bool same_results() {
  bool same = true;
  for (const Case& c : cases()) {
    search::ImageHit fast = search::find_image_in(c.screen, c.picture, nullptr, c.options);
    search::ImageHit plain = oracle::find_image(c.screen, c.picture, nullptr, c.options);
    bool agree = fast.found == plain.found && fast.x == plain.x && fast.y == plain.y && fast.closest == plain.closest;
    std::printf("%-14s found %d at (%d, %d), closest %d pixels at (%d, %d): %s\n", c.name, fast.found, fast.x, fast.y,
                fast.closest.count, fast.closest.x, fast.closest.y, agree ? "same as the plain search" : "DIFFERENT");
    same = same && agree;
  }
  return same;
}

class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) ms[r.benchmark_name()] = r.GetAdjustedRealTime();  // every run is in milliseconds
  }
  std::map<std::string, double> ms;  // real time in ms
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (!same_results()) return 1;
  benchmark::RegisterBenchmark("ReadScreenOnce", BM_ReadScreenOnce)->Unit(benchmark::kMillisecond);
  for (int i = 0; i < int(cases().size()); ++i) {
    std::string name = cases()[size_t(i)].name;
    benchmark::RegisterBenchmark(("Fast/" + name).c_str(), BM_Fast, i, true)->Unit(benchmark::kMillisecond);
    if (i == 3) benchmark::RegisterBenchmark(("Fast/" + name + " (no closest)").c_str(), BM_Fast, i, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Plain/" + name).c_str(), BM_Plain, i)->Unit(benchmark::kMillisecond);
#if ZELKO_HAVE_OPENCV
    if (i < 3) benchmark::RegisterBenchmark(("OpenCV/" + name).c_str(), BM_OpenCV, i)->Unit(benchmark::kMillisecond);
#endif
  }
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-16s %10s %10s %10s\n", "ms", "fast", "plain", "opencv");
  for (const Case& c : cases()) {
    std::string n = c.name;
    auto get = [&](const std::string& k) { return reporter.ms.count(k) ? reporter.ms[k] : 0.0; };
    std::printf("%-16s %10.3f %10.3f %10.3f\n", c.name, get("Fast/" + n), get("Plain/" + n), get("OpenCV/" + n));
  }
  std::printf("read screen once %10.3f\n", reporter.ms.count("ReadScreenOnce") ? reporter.ms["ReadScreenOnce"] : 0.0);
  return 0;
}
