// Conversions of scripts written by older versions: renamed actions first (at read time, before
// the catalogue lookup), then the option words, values and texts of the read step.
#include "script/legacy.h"

#include <cstring>

#include "base/str.h"
#include "base/widths.h"

namespace script::legacy {

namespace {

// How a rule's old name is compared with the name so far, always ignoring case; kContains also
// fires when the old name sits inside a longer name, and kBegins when it opens one.
enum class Test { kContains, kBegins, kExact };

// What a matching rule adds to the Renamed result beyond its new name; apply_extra turns each kind
// into a flag or a word there, and kNone adds nothing.
enum class Extra {
  kNone,
  kAppend,          // word appended to the options once they are read
  kSetOptions,      // the options become the word
  kSetValue1,       // value 1 becomes the word
  kFileOrFolder,    // the new name depends on what the text names
  kFormatCell,
  kComputerInfo,
};

// One rename: when test finds old_name in the current name, the name becomes new_name and extra is
// applied. word stays null for rules whose extra takes no word.
struct Rule {
  Test test;
  const char* old_name;
  const char* new_name;
  Extra extra = Extra::kNone;
  const char* word = nullptr;
};

// Applied in this order, each to the name the rules before it left, so old names travel
// along chains ("Sort" -> "Sort Data" -> "Sort", "Win32 API" -> "WinAPI" -> "Windows API").
constexpr Rule kRules[] = {
  {Test::kContains, "Press Button/Control", "Child Control Action", Extra::kAppend, "Press"},
  {Test::kContains, "Custom Message Box", "Custom Message"},
  {Test::kContains, "Math Calculation", "Math Functions"},
  {Test::kContains, "Send Email: \"mailto\"", "Send Email: mailto"},
  {Test::kContains, "Exit OrlenDesk", "Exit Zelko Studio"},
  {Test::kContains, "Wait for Window to Appear", "Wait for Window", Extra::kSetValue1, "Open"},
  {Test::kContains, "Wait for Window to Disappear", "Wait for Window", Extra::kSetValue1, "Close"},
  {Test::kContains, "Wait for Mouse Click", "Wait for Mouse", Extra::kSetOptions, "Click"},
  {Test::kContains, "Wait for Mouse Movement", "Wait for Mouse", Extra::kSetOptions, "Move"},
  {Test::kContains, "Wait for Image to Appear", "Wait for Image"},
  {Test::kContains, "Activate Window", "Use Window"},
  {Test::kContains, "Wait for File/Folder", "Wait for File", Extra::kFileOrFolder},
  {Test::kContains, "IF String", "IF Text"},
  {Test::kContains, "Clock Ticks to String", "Clock Ticks to Text"},
  {Test::kContains, "Left String", "Left Text String"},
  {Test::kContains, "Right String", "Right Text String"},
  {Test::kContains, "Mid String", "Mid Text String"},
  {Test::kBegins, "IF Process", "IF Process is Running"},
  {Test::kBegins, "Save Web Page Text", "Get Web Page Text"},
  {Test::kExact, "Control Panel: System", "Control Panel"},
  {Test::kExact, "Create/Set Variable", "Set Variable"},
  {Test::kExact, "Uppercase", "Change Case", Extra::kAppend, "Upper"},
  {Test::kExact, "Lowercase", "Change Case", Extra::kAppend, "Lower"},
  {Test::kExact, "Buffered Virtual Keys", "Type", Extra::kAppend, "Event Messages"},
  {Test::kExact, "Left Button Click", "Mouse Click", Extra::kAppend, "Left,Down+Up"},
  {Test::kExact, "Right Button Click", "Mouse Click", Extra::kAppend, "Right,Down+Up"},
  {Test::kExact, "Left Button Double-Click", "Mouse Click", Extra::kAppend, "Left,Double-Click"},
  {Test::kExact, "Left Button Down + Hold", "Mouse Click", Extra::kAppend, "Left,Down"},
  {Test::kExact, "Left Button Up", "Mouse Click", Extra::kAppend, "Left,Up"},
  {Test::kExact, "Mouse Wheel Up", "Mouse Click", Extra::kAppend, "Wheel Scroll,Up"},
  {Test::kExact, "Mouse Wheel Down", "Mouse Click", Extra::kAppend, "Wheel Scroll,Down"},
  {Test::kExact, "Move Relative", "Move"},
  {Test::kExact, "IF Pixel Color", "IF Pixel Equals"},
  {Test::kExact, "Divide File", "Split File"},
  {Test::kExact, "Win32 API", "WinAPI"},
  {Test::kExact, "WinAPI", "Windows API"},
  {Test::kExact, "Post WM_COMMAND", "Send Command"},
  {Test::kExact, "Choose from a List", "Select from List"},
  {Test::kExact, "Choose a File", "Select File"},
  {Test::kExact, "Choose a Folder", "Select Folder"},
  {Test::kExact, "Choose a Drive", "Select Drive"},
  {Test::kExact, "Choose Date", "Select Date"},
  {Test::kExact, "Get Sub Text", "Extract Sub Data"},
  {Test::kExact, "Sort", "Sort Data"},
  {Test::kExact, "Binary Function", "Binary Data"},
  {Test::kExact, "Video Display Mode", "Change Display Settings"},
  {Test::kExact, "Format Cell", "Set Cell Format", Extra::kFormatCell},
  {Test::kExact, "Extract Sub Data", "Get Sub String"},
  {Test::kExact, "Count Sub String", "Count Items"},
  {Test::kExact, "Count String", "Count Items"},
  {Test::kExact, "Sort Text", "Sort"},
  {Test::kExact, "Sort Data", "Sort"},
  {Test::kExact, "Mid Text String", "Mid String"},
  {Test::kExact, "Replace Text", "Replace"},
  {Test::kExact, "Replace String", "Replace"},
  {Test::kExact, "Insert Text", "Insert"},
  {Test::kExact, "Insert String", "Insert"},
  {Test::kExact, "Find String", "Find"},
  {Test::kExact, "Window Image Capture", "Image Capture", Extra::kSetOptions, "Window"},
  {Test::kExact, "Screen Image Capture", "Image Capture"},
  {Test::kExact, "IF Connected to Internet", "IF Internet", Extra::kAppend, "Connected"},
  {Test::kExact, "Get Computer Information", "Get Computer Information", Extra::kComputerInfo},
};

// The final return is reached only for a test value outside the three enumerators.
bool matches(const Rule& rule, std::string_view name) {
  switch (rule.test) {
    case Test::kContains: return str::icontains(name, rule.old_name);
    case Test::kBegins: return str::istarts_with(name, rule.old_name);
    case Test::kExact: return str::iequals(name, rule.old_name);
  }
  return false;
}

void apply_extra(const Rule& rule, Renamed& r, const std::function<bool()>& text_names_folder) {
  switch (rule.extra) {
    case Extra::kNone: return;
    case Extra::kAppend: r.appends.push_back(rule.word); return;
    case Extra::kSetOptions: r.sets_options = true; r.options = rule.word; return;
    case Extra::kSetValue1: r.sets_value1 = true; r.value1 = rule.word; return;
    case Extra::kFileOrFolder:
      r.depends_on_text = true;
      if (text_names_folder && text_names_folder()) r.name = "Wait for Folder";
      return;
    case Extra::kFormatCell: r.format_cell = true; return;
    case Extra::kComputerInfo: r.computer_information = true; return;
  }
}

// A field changes only through the document, which keeps the new text.
void replace_in(Document& doc, std::string_view& field, std::string_view from,
                std::string_view to, size_t width = std::string_view::npos) {
  // Nothing is written when from is absent, so an unchanged field keeps its text; otherwise every
  // occurrence is replaced ignoring case and the whole result goes to doc.set with the given
  // width.
  if (!str::icontains(field, from)) return;
  std::string s(field);
  str::ireplace_all(s, from, to);
  doc.set(field, s, width);
}

// Unlike replace_in, this always writes the field back through doc.set, even if str::append_word
// leaves it as it was.
void append_to(Document& doc, std::string_view& field, std::string_view word) {
  std::string s(field);
  str::append_word(s, word);
  doc.set(field, s);
}

bool is(const Step& step, std::string_view name) { return str::iequals(step.action, name); }

// The "Characters" guard keeps an expanded option from growing again on a later pass, since
// "Contains Any Characters from List" still contains "Contains Any".
void if_text_options(Document& doc, Step& s) {
  if (!is(s, "IF Text")) return;
  if (str::icontains(s.options, "Contains Any") && !str::icontains(s.options, "Characters"))
    replace_in(doc, s.options, "Contains Any", "Contains Any Characters from List");
  if (str::icontains(s.options, "Contains Only") && !str::icontains(s.options, "Characters"))
    replace_in(doc, s.options, "Contains Only", "Contains Only Characters from List");
}

// Entries apply in order, each to the result of those before, so old words travel two steps:
// "Always use ASCII codes" becomes "Use ASCII mode", then "Simulated Keypress (ASCII)". Putting
// the last three entries first would stop these chains halfway.
void type_options(Document& doc, Step& s) {
  if (!is(s, "Type")) return;
  static constexpr std::pair<const char*, const char*> kModes[] = {
    {"Normal Mode", "Let Zelko decide"},
    {"Always use ASCII codes", "Use ASCII mode"},
    {"Always use ANSI codes", "Use ANSI mode"},
    {"Never use any codes", "Use OEM (7-bit) mode"},
    {"Use ASCII mode", "Simulated Keypress (ASCII)"},
    {"Use ANSI mode", "Simulated Keypress (ANSI)"},
    {"Use OEM (7-bit) mode", "Simulated Keypress (OEM 7-bit)"},
  };
  for (const auto& [from, to] : kModes) replace_in(doc, s.options, from, to);
}

// The comma-led form is removed first so that its separator goes too: "X,Snap to Position" becomes
// "X". The option word is appended whenever value 1 mentions "Snap", even if neither phrase was
// found there.
void snap_value(Document& doc, Step& s) {
  if (!str::icontains(s.value[0], "Snap")) return;
  replace_in(doc, s.value[0], ",Snap to Position", "", width::kValue);
  replace_in(doc, s.value[0], "Snap to Position", "", width::kValue);
  append_to(doc, s.options, "Snap to Position");
}

// Order matters: replacing "Appear" first, ignoring case, would turn "Disappear" into "DisOpen".
void wait_for_window_value(Document& doc, Step& s) {
  if (!str::icontains(s.action, "Wait for Window")) return;
  replace_in(doc, s.value[0], "Disappear", "Close", width::kValue);
  replace_in(doc, s.value[0], "Appear", "Open", width::kValue);
}

void renamed_option_words(Document& doc, Step& s) {
  if (is(s, "Execute SQL Query")) replace_in(doc, s.options, "ColumnsNames", "ColumnNames");
  if (is(s, "Chop")) {
    replace_in(doc, s.options, "Chop Everything After", "Chop After and Including");
    replace_in(doc, s.options, "Chop Everything Before", "Chop Before");
  }
}

// Applies to the four image actions by name, or to any step whose options mention "Image
// (Graphic)". The guard stops "Slow Pixel Scan" from becoming "Slow Pixel Scan Pixel Scan" when
// the step is converted again.
void image_scan_options(Document& doc, Step& s) {
  bool image = is(s, "Move to Image") || is(s, "Click on Image") || is(s, "Wait for Image") ||
               is(s, "IF Image is Visible") || str::icontains(s.options, "Image (Graphic)");
  if (!image) return;
  if (str::icontains(s.options, "Slow") && !str::icontains(s.options, "Slow Pixel Scan"))
    replace_in(doc, s.options, "Slow", "Slow Pixel Scan");
}

// Only an option that is exactly "OFF" or "ON", in any case, is rewritten; longer options stay as
// they are.
void setting_change_options(Document& doc, Step& s) {
  if (!is(s, "Zelko Setting Change")) return;
  if (str::iequals(s.options, "OFF")) doc.set(s.options, "Off (0)");
  else if (str::iequals(s.options, "ON")) doc.set(s.options, "On (1)");
}

// Every placeholder starts with a brace, so text without one is skipped cheaply. "{WinKeyDown}"
// does not contain "{WinKey}" (the closing brace differs), so already converted text is left
// alone.
void win_key_text(Document& doc, Step& s) {
  if (s.text.find('{') == std::string_view::npos) return;
  replace_in(doc, s.text, "{WinKey}", "{WinKeyDown}{WinKeyUp}");
}

// Splits the old catch-all action by what its options mention; the first test that matches wins,
// in the order OS, Memory, Monitor, Color Depth, Computer Name. The memory branch keeps the
// options and moves the unit after a comma, e.g. "Free Memory (MB)" becomes "Free Memory,Megabyte
// (MB)".
void computer_information(Document& doc, Step& s) {
  if (!is(s, "Get Computer Information")) return;
  if (str::icontains(s.options, "OS")) {
    doc.set(s.action, "Operating System Details");
  } else if (str::icontains(s.options, "Memory")) {
    doc.set(s.action, "Memory Details");
    replace_in(doc, s.options, "Total Memory (MB)", "Total Memory,Megabyte (MB)");
    replace_in(doc, s.options, "Free Memory (MB)", "Free Memory,Megabyte (MB)");
  } else if (str::icontains(s.options, "Monitor")) {
    doc.set(s.action, "Video Details");
    doc.set(s.options, "Number of Monitors");
  } else if (str::icontains(s.options, "Color Depth")) {
    doc.set(s.action, "Video Details");
    doc.set(s.options, "Color Depth");
  } else if (str::icontains(s.options, "Computer Name")) {
    doc.set(s.action, "Operating System Details");
    doc.set(s.options, "Computer Name");
  }
}

// Runs after computer_information in convert_fields, so a step renamed to "Operating System
// Details" there is handled in the same pass. The first table word found replaces the whole
// option, so any other words in it are dropped.
void system_details_options(Document& doc, Step& s) {
  if (!is(s, "Operating System Details") || !str::icontains(s.options, "OS")) return;
  static constexpr std::pair<const char*, const char*> kWords[] = {
    {"OS Description", "Description"},
    {"OS Major Version", "Major Version"},
    {"OS Minor Version", "Minor Version"},
    {"OS Major.Minor Version", "Version"},
    {"OS Build Number", "Build Number"},
    {"OS Platform ID", "Description"},
    {"OS Service Packs", "Service Packs"},
  };
  for (const auto& [old_word, word] : kWords) {
    if (!str::icontains(s.options, old_word)) continue;
    doc.set(s.options, word);
    return;
  }
}

// "Get Data" is dropped in any case; a step that also asks for formatting becomes the separate
// "Get Cell Format" action, with its option renamed to match.
void get_cell_options(Document& doc, Step& s) {
  if (!is(s, "Get Cell")) return;
  replace_in(doc, s.options, "Get Data", "");
  if (!str::icontains(s.options, "Get Formatting")) return;
  doc.set(s.action, "Get Cell Format");
  replace_in(doc, s.options, "Get Formatting", "Data Format");
}

// An old capture step kept its file name in the text.
void image_capture_target(Document& doc, Step& s) {
  // Only a capture step with text and no output target is moved: the file name goes to the output
  // target, the output becomes "File", and the text is emptied directly rather than through
  // doc.set.
  if (!is(s, "Image Capture") || s.text.empty() || !s.output_target.empty()) return;
  doc.set(s.output_target, s.text, width::kOutputTarget);
  doc.set(s.output, "File");
  s.text = {};
}

// "{step_action" is matched ignoring case; N is one to three digits right before the brace.
bool rewrite_references(std::string_view in, std::string& out) {
  // copied marks how far the input has already been copied into out, so untouched spans are copied
  // only when a reference is found, e.g. "a{Step_Action12}b" becomes "a{step[12].action}b".
  // "{step_action1234}" is skipped because a fourth digit stands where the brace must be. out is
  // appended to, not cleared, and stays untouched when false is returned.
  static constexpr std::string_view kPrefix = "{step_action";
  bool any = false;
  size_t copied = 0;
  for (size_t at = in.find('{'); at != std::string_view::npos; at = in.find('{', at + 1)) {
    if (!str::istarts_with(in.substr(at), kPrefix)) continue;
    size_t digits = at + kPrefix.size(), end = digits;
    while (end < in.size() && end < digits + 3 && in[end] >= '0' && in[end] <= '9') ++end;
    if (end == digits || end >= in.size() || in[end] != '}') continue;
    out.append(in, copied, at - copied);
    out += "{step[";
    out.append(in, digits, end - digits);
    out += "].action}";
    copied = end + 1;
    any = true;
  }
  if (any) out.append(in, copied, std::string_view::npos);
  return any;
}

}  // namespace

// Rules run in table order over the running name, so one call may pass several: "Sort" becomes
// "Sort Data" and then, at a later rule, "Sort" again. changed compares case-sensitively with the
// input, so "sort" yields "Sort" with changed true, while "Get Computer Information" maps to
// itself with changed false yet still sets computer_information.
Renamed rename_action(std::string_view name, const std::function<bool()>& text_names_folder) {
  Renamed r;
  r.name.assign(name);
  for (const Rule& rule : kRules) {
    if (!matches(rule, r.name)) continue;
    r.name = rule.new_name;
    apply_extra(rule, r, text_names_folder);
  }
  r.changed = r.name != name;
  return r;
}

// Holds, ignoring case, the names that the by-name converters below test, plus "Wait for Window"
// as a substring as wait_for_window_value tests it.
bool converts_fields_of(std::string_view action) {
  static constexpr const char* kNames[] = {
    "IF Text", "Type", "Execute SQL Query", "Chop", "Move to Image", "Click on Image",
    "Wait for Image", "IF Image is Visible", "Zelko Setting Change", "Get Computer Information",
    "Operating System Details", "Get Cell", "Image Capture",
  };
  for (const char* name : kNames)
    if (str::iequals(action, name)) return true;
  return str::icontains(action, "Wait for Window");
}

// by_name gates the converters keyed on the action name; snap_value, image_scan_options,
// win_key_text and the last rewrite look only at field contents and run for every step.
void convert_fields(Document& doc, Step& s, bool by_name) {
  if (by_name) {
    if_text_options(doc, s);
    type_options(doc, s);
  }
  snap_value(doc, s);
  if (by_name) {
    wait_for_window_value(doc, s);
    renamed_option_words(doc, s);
  }
  image_scan_options(doc, s);
  if (by_name) setting_change_options(doc, s);
  win_key_text(doc, s);
  if (by_name) {
    computer_information(doc, s);
    system_details_options(doc, s);
    get_cell_options(doc, s);
    image_capture_target(doc, s);
  }
  replace_in(doc, s.options, "Full Tag Source", "Raw Inner Tag");
}

// The two fields are rewritten independently; out is cleared between them because
// rewrite_references appends to it, and the failure target is set with its own width.
void rewrite_step_references(Document& doc, Step& s) {
  std::string out;
  if (rewrite_references(s.text, out)) doc.set(s.text, out);
  out.clear();
  if (rewrite_references(s.onfail_target, out)) doc.set(s.onfail_target, out, width::kFailureTarget);
}

}  // namespace script::legacy
