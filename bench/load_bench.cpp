// Loading a large script, side by side with a general XML parser reading the same bytes.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <string>

#include "script/documents.h"
#include "script/reader.h"

namespace {

// read_script must report exactly this many steps, or the benchmark reports an error.
constexpr int kSteps = 100000;
constexpr int kSlot = 0;

// Steps as the editor writes them: CR LF line ends, tab-indented fields, a mix of actions,
// attributes, a few entities and comments.
std::string make_script(int steps) {
  // There are eight step bodies, used in turn. Each '#' in them is replaced with the step's index.
  static const char* const kBodies[] = {
    "\t<action>Use Window</action>\r\n\t<text>Untitled - Notepad #</text>\r\n"
    "\t<options>Partial Title,Activate,First</options>\r\n"
    "\t<onfail value=\"\" image=\"0\" log=\"0\">Stop</onfail>\r\n\t<indents>0</indents>\r\n",
    "\t<action>Type</action>\r\n\t<text>Hello {Enter} world # &amp; more</text>\r\n"
    "\t<indents>1</indents>\r\n",
    "\t<action>Get Text</action>\r\n\t<data>Edit1|#</data>\r\n"
    "\t<output value=\"line#\">Variable</output>\r\n"
    "\t<onfail value=\"retry\" image=\"1\" log=\"1\">Jump to Label</onfail>\r\n\t<indents>1</indents>\r\n",
    "\t<action>IF Text</action>\r\n\t<text>{line#}</text>\r\n\t<options>Equals Exact Value</options>\r\n"
    "\t<value1>Cancel</value1>\r\n\t<onfail value=\"start\" image=\"0\" log=\"0\">Jump to Label</onfail>\r\n"
    "\t<indents>1</indents>\r\n",
    "\t<action>Delay</action>\r\n\t<timeout>250</timeout>\r\n\t<status>0x0</status>\r\n"
    "\t<comment>wait for the window &lt;#&gt;</comment>\r\n\t<indents>2</indents>\r\n",
    "\t<action>Mouse Click</action>\r\n\t<options>Left,Down+Up</options>\r\n\t<value1>120</value1>\r\n"
    "\t<value2>#</value2>\r\n\t<onfail value=\"\" image=\"0\" log=\"0\">Continue</onfail>\r\n",
    "\t<action>Set Variable</action>\r\n\t<text>=# * 2 + {count}</text>\r\n"
    "\t<output value=\"%total\">Variable</output>\r\n\t<indents>1</indents>\r\n",
    "\t<action>Read File</action>\r\n\t<text>C:\\data\\input#.txt</text>\r\n\t<options>Whole File</options>\r\n"
    "\t<output value=\"content\">Variable</output>\r\n"
    "\t<onfail value=\"\" image=\"0\" log=\"1\">Stop</onfail>\r\n\t<!-- kept for reference -->\r\n",
  };
  std::string out = "<Zelko>\r\n";
  // 220 bytes a step is only a capacity estimate: a longer text still grows as needed.
  out.reserve(size_t(steps) * 220);
  for (int i = 0; i < steps; ++i) {
    // i % 8 picks the bodies in rotation, so each appears 12,500 times among the 100,000 steps.
    std::string body = kBodies[i % std::size(kBodies)];
    std::string n = std::to_string(i);
    // Every '#' is replaced with the index: in step 12, "input#.txt" becomes "input12.txt". Each
    // search starts again from the beginning, which works because the digits put in contain no
    // '#'.
    for (size_t at; (at = body.find('#')) != std::string::npos;) body.replace(at, 1, n);
    out += "<step>\r\n";
    out += body;
    out += "</step>\r\n";
  }
  out += "</Zelko>\r\n";
  return out;
}

const std::string& script_text() {
  static const std::string text = make_script(kSteps);
  return text;
}

void BM_ReadScript(benchmark::State& state) {
  const std::string& text = script_text();
  for (auto _ : state) {
    // The script is read into slot 0, and the result must match kSteps.
    int n = script::read_script(text, kSlot, 0);
    if (n != kSteps) state.SkipWithError("not every step was read");
    // Freeing inside the timed loop counts that cost too, and it gives each iteration an empty
    // slot.
    script::free_document(kSlot);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadScript)->Unit(benchmark::kMillisecond);

void BM_XmlParser(benchmark::State& state) {
  const std::string& text = script_text();
  for (auto _ : state) {
    // The document is built and destroyed in each iteration, as the reader's slot is, so both
    // sides include teardown.
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size());
    if (!r) state.SkipWithError("the parser refused the script");
    // first_child is passed to DoNotOptimize, so the parsed document counts as used.
    benchmark::DoNotOptimize(doc.first_child());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_XmlParser)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
