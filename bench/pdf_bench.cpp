// Writing a 10 MB text as a PDF document, ours beside libharu (Debian's libhpdf) writing the same
// text with the same font and layout: Helvetica 12 point in Windows-1252, an 8.5 x 11 inch page
// with margins of 1 inch at the sides and 0.75 inch at the top and bottom, 57 lines a page, the
// page number centred under the text and one bookmark a page. Both make the document in memory;
// the "file" pair also writes it to the temporary folder. The Windows build has no libharu and
// measures ours alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "lib/pdf/pdf.h"
#include "platform/fs.h"

#ifdef ZELKO_HAVE_HPDF
#include <hpdf.h>
#endif

namespace {

// Lines of 0 to 80 characters, words from a small vocabulary with a few characters beyond
// ASCII and parentheses, CR LF between lines.
std::string generate_text(size_t size) {
  static const char* const kWords[] = {"invoice", "customer", "total", "Gr\xF6\xDF" "e", "\x80", "10.50",
                                       "report", "(weekly)", "the", "of", "C:\\Data\\", "summary", "row",
                                       "m\xFC" "de", "and", "a"};
  std::string s;
  s.reserve(size + 128);
  unsigned seed = 2024;
  while (s.size() < size) {
    seed = seed * 1103515245u + 12345u;
    const size_t target = (seed >> 16) % 81;
    size_t line = 0;
    for (;;) {
      seed = seed * 1103515245u + 12345u;
      const std::string_view w = kWords[(seed >> 16) % std::size(kWords)];
      if (line + (line ? 1 : 0) + w.size() > target) break;
      if (line) s += ' ', ++line;
      s += w;
      line += w.size();
    }
    s += "\r\n";
  }
  return s;
}

const std::string& text() {
  static const std::string t = generate_text(10u << 20);
  return t;
}

pdf::Layout layout() {
  pdf::Request r;
  r.path = "bench.pdf";
  r.options = "Contents,PageNum";
  pdf::Layout l;
  std::string error;
  if (!pdf::resolve(r, &l, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  return l;
}

void BM_Ours(benchmark::State& state) {
  const pdf::Layout l = layout();
  std::string out, error;
  pdf::Summary summary;
  for (auto _ : state) {
    if (!pdf::render(l, text(), &out, &summary, &error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
  state.counters["pages"] = summary.pages;
  state.counters["MB_out"] = double(out.size()) / (1 << 20);
}
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond);

void BM_OursFile(benchmark::State& state) {
  const pdf::Layout l = layout();
  const std::string path = platform::fs::temp_folder() + "zelko_pdf_bench.pdf";
  std::string error;
  for (auto _ : state)
    if (!pdf::save(path, l, text(), nullptr, &error)) state.SkipWithError(error.c_str());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
  platform::fs::remove_file(path);
}
BENCHMARK(BM_OursFile)->Unit(benchmark::kMillisecond);

#ifdef ZELKO_HAVE_HPDF

void on_error(HPDF_STATUS error, HPDF_STATUS detail, void*) {
  std::fprintf(stderr, "libharu error %04X (%u)\n", unsigned(error), unsigned(detail));
}

// The same document through libharu: the text split at CR LF, 57 lines a page, the page number
// one blank line under the text, centred the same way, and a bookmark for each page.
HPDF_Doc haru_document(const pdf::Layout& l, std::string_view t) {
  HPDF_Doc doc = HPDF_New(on_error, nullptr);
  HPDF_Font font = HPDF_GetFont(doc, "Helvetica", "WinAnsiEncoding");
  HPDF_Outline root = HPDF_CreateOutline(doc, nullptr, "Contents", nullptr);
  size_t lines = 0;
  for (size_t at = 0; (at = t.find("\r\n", at)) != std::string_view::npos; at += 2) ++lines;
  const size_t pages = (lines + 56) / 57;
  std::string line;
  size_t pos = 0;
  for (size_t p = 1; p <= pages; ++p) {
    HPDF_Page page = HPDF_AddPage(doc);
    HPDF_Page_SetWidth(page, HPDF_REAL(l.width_pt));
    HPDF_Page_SetHeight(page, HPDF_REAL(l.height_pt));
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, HPDF_REAL(l.size));
    HPDF_Page_SetTextLeading(page, HPDF_REAL(l.size));
    HPDF_Page_MoveTextPos(page, HPDF_REAL(l.left_pt), HPDF_REAL(l.top_pt - l.size));
    std::string first;
    int k = 0;
    for (; k < l.lines_per_page && pos < t.size(); ++k) {
      size_t end = t.find("\r\n", pos);
      if (end == std::string_view::npos) end = t.size();
      line.assign(t.substr(pos, end - pos));
      pos = end + 2;
      if (k == 0) {
        first = line;
        HPDF_Page_ShowText(page, line.c_str());
      } else {
        HPDF_Page_ShowTextNextLine(page, line.c_str());
      }
    }
    const std::string label = "Page " + std::to_string(p) + " of " + std::to_string(pages);
    const double dx = l.width_pt / 2.0 - (label.size() / 2.0 * l.char_width + l.left_pt);
    HPDF_Page_MoveTextPos(page, HPDF_REAL(int(dx)), HPDF_REAL(-(l.lines_per_page + 2 - k) * l.size));
    HPDF_Page_ShowText(page, label.c_str());
    HPDF_Page_EndText(page);
    const std::string title = "Page " + std::to_string(p) + (first.empty() ? "" : " - \"" + first.substr(0, 62) + "\"");
    HPDF_Outline item = HPDF_CreateOutline(doc, root, title.c_str(), nullptr);
    HPDF_Destination dest = HPDF_Page_CreateDestination(page);
    HPDF_Destination_SetXYZ(dest, 0, HPDF_REAL(l.height_pt), 1);  // libharu takes no zoom 0
    HPDF_Outline_SetDestination(item, dest);
  }
  HPDF_SetInfoAttr(doc, HPDF_INFO_PRODUCER, "Zelko Studio");
  HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, "bench");
  return doc;
}

void BM_Libharu(benchmark::State& state) {
  const pdf::Layout l = layout();
  size_t size = 0;
  for (auto _ : state) {
    HPDF_Doc doc = haru_document(l, text());
    HPDF_SaveToStream(doc);
    size = HPDF_GetStreamSize(doc);
    benchmark::DoNotOptimize(size);
    HPDF_Free(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
  state.counters["MB_out"] = double(size) / (1 << 20);
}
BENCHMARK(BM_Libharu)->Unit(benchmark::kMillisecond);

void BM_LibharuFile(benchmark::State& state) {
  const pdf::Layout l = layout();
  const std::string path = platform::fs::temp_folder() + "zelko_pdf_bench_haru.pdf";
  for (auto _ : state) {
    HPDF_Doc doc = haru_document(l, text());
    HPDF_SaveToFile(doc, path.c_str());
    HPDF_Free(doc);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text().size()));
  platform::fs::remove_file(path);
}
BENCHMARK(BM_LibharuFile)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

BENCHMARK_MAIN();
