/*
 * Tests the script reader by building step markup as text, reading it into one fixed document slot
 * through read_script, and checking the steps that come out: their text fields, families, status
 * flags, counts and insert order. Small helpers build step and element markup, a Field enum with a
 * getter lets table-driven cases name which text field of the first step to compare, and
 * BoxRecorder captures the message boxes the reader raises. The fixture frees the slot after every
 * test and run_cases frees it before every case, so each read starts on an empty document unless a
 * test reads twice on purpose to insert steps. Defaults taken from the settings store and a
 * directory of stored inputs are exercised too.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "store/settings.h"
#include "platform/dialog.h"
#include "platform/fs.h"
#include "script/documents.h"
#include "script/reader.h"

namespace {

// Document slot used by every read in these tests; because all tests share it, TearDown and
// run_cases free it so steps from an earlier read do not carry over.
constexpr int kSlot = 7;

// Wraps an action name and extra raw field markup in one step element ending in CRLF. The fields
// are inserted verbatim, so callers can pass unclosed or malformed tags; for example
// step_of("Delay", "<timeout>5") gives "<step><action>Delay</action><timeout>5</step>\r\n".
std::string step_of(std::string_view action, std::string_view fields = "") {
  return "<step><action>" + std::string(action) + "</action>" + std::string(fields) + "</step>\r\n";
}

// Builds a closed element with no attributes and no escaping, so tagged("text", "t") is
// "<text>t</text>" and entities in content reach the reader as written.
std::string tagged(std::string_view tag, std::string_view content) {
  return "<" + std::string(tag) + ">" + std::string(content) + "</" + std::string(tag) + ">";
}

// Text fields of a step that table cases can compare; numeric members such as status, indents or
// embedded are checked directly in the tests instead.
enum class Field { kAction, kText, kComment, kOptions, kTimeout, kData, kValue1, kValue3, kValue4,
                   kCustom, kOutput, kOutputTarget, kOnfail, kOnfailTarget };

// Returns the step member for a Field; the value fields are zero-based, so kValue1, kValue3 and
// kValue4 read value[0], value[2] and value[3], the slots filled by the value1, value3 and value4
// elements.
std::string_view get(const script::Step& s, Field f) {
  switch (f) {
    case Field::kAction: return s.action;
    case Field::kText: return s.text;
    case Field::kComment: return s.comment;
    case Field::kOptions: return s.options;
    case Field::kTimeout: return s.timeout;
    case Field::kData: return s.data;
    case Field::kValue1: return s.value[0];
    case Field::kValue3: return s.value[2];
    case Field::kValue4: return s.value[3];
    case Field::kCustom: return s.custom;
    case Field::kOutput: return s.output;
    case Field::kOutputTarget: return s.output_target;
    case Field::kOnfail: return s.onfail;
    case Field::kOnfailTarget: return s.onfail_target;
  }
  return {};
}

// The message boxes shown while it lives, as "title|text", each answered with OK.
class BoxRecorder {
 public:
  // Installs a hook that appends "title|text" for each box and returns the OK id, keeping the hook
  // it replaced. The lambda captures this, so the recorder must stay at one address for as long as
  // the hook is installed.
  BoxRecorder() {
    previous_ = platform::dialog::set_message_hook(
        [this](std::string_view text, std::string_view title, platform::dialog::Icon, platform::dialog::Buttons) {
          boxes.push_back(std::string(title) + "|" + std::string(text));
          return int(platform::dialog::kIdOk);
        });
  }
  // Puts back the hook that was active before; nested recorders therefore have to be destroyed in
  // reverse order of creation for the original hook to return.
  ~BoxRecorder() { platform::dialog::set_message_hook(previous_); }
  // Boxes in the order they were raised; tests clear it between reads when they check a second
  // load.
  std::vector<std::string> boxes;

 private:
  // Hook that was active at construction, restored by the destructor.
  platform::dialog::MessageHook previous_;
};

// One table-driven case: a label used as the failure trace, the whole script text, expected text
// fields of the first step only, and an optional expected family.
struct Case {
  const char* what;
  std::string script;
  std::vector<std::pair<Field, std::string>> expect;  // fields of the first step
  int family = -1;                                      // -1: not checked
};

class ReaderTest : public ::testing::Test {
 protected:
  // Runs after every test, including ones that stop on a failed assertion, so the shared slot is
  // empty for the next test.
  void TearDown() override { script::free_document(kSlot); }
  // The tests treat the result as the number of steps read. The at argument is the insert
  // position, clamped by the reader as InsertsAtAClampedPosition shows: 0 or less inserts at the
  // front, past the end appends.
  int read(std::string_view text, int at = 0) { return script::read_script(text, kSlot, at); }
  // Live reference into the slot; its contents change with each read or free.
  script::Document& doc() { return script::document(kSlot); }
  // at() throws when fewer steps were read than asked for, so a short read fails the test instead
  // of reading past the vector.
  const script::Step& step(size_t i) { return doc().steps.at(i); }

  // Frees the slot before each case so every case reads into an empty document. ASSERT_GE returns
  // from this helper, so a case that reads no step also skips the rest of its table.
  void run_cases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // Every failure inside the loop is labelled with the case's description.
      SCOPED_TRACE(c.what);
      script::free_document(kSlot);
      ASSERT_GE(read(c.script), 1);
      // The field's enum value is printed so a mismatch shows which field was compared.
      for (const auto& [field, want] : c.expect) EXPECT_EQ(get(step(0), field), want) << int(field);
      // Family is compared only when a case gives one; the default -1 skips the check.
      if (c.family >= 0) {
        EXPECT_EQ(step(0).family, c.family);
      }
    }
  }
};

using F = Field;

// A rooted two-step script: the first step spreads its fields over tab-indented lines and has an
// onfail with three attributes, the second fills most of the remaining fields.
TEST_F(ReaderTest, ReadsTheFieldsOfAFullScript) {
  std::string text =
      "<Zelko>\r\n<step>\r\n\t<action>IF Text</action>\r\n\t<text>{command}</text>\r\n"
      "\t<options>Equals Exact Value</options>\r\n\t<value1>Cancel</value1>\r\n"
      "\t<onfail value=\"start\" image=\"1\" log=\"0\">Jump to Label</onfail>\r\n"
      "\t<indents>1</indents>\r\n</step>\r\n" +
      step_of("Get Text", "<output value=\"name\">Variable</output><status>3</status>"
                          "<comment>note</comment><data>d</data><timeout>10</timeout>"
                          "<custom>c</custom><value8>v8</value8><embedded_ID_2>7</embedded_ID_2>") +
      "</Zelko>\r\n";
  ASSERT_EQ(read(text), 2);
  const script::Step& a = step(0);
  EXPECT_EQ(a.action, "IF Text");
  EXPECT_EQ(a.family, 14);
  EXPECT_EQ(a.text, "{command}");
  EXPECT_EQ(a.options, "Equals Exact Value");
  EXPECT_EQ(a.value[0], "Cancel");
  EXPECT_EQ(a.onfail, "Jump to Label");
  // The onfail value attribute becomes the failure target, while image and log are read as
  // integers.
  EXPECT_EQ(a.onfail_target, "start");
  EXPECT_EQ(a.onfail_image, 1);
  EXPECT_EQ(a.onfail_log, 0);
  EXPECT_EQ(a.indents, 1);
  const script::Step& b = step(1);
  EXPECT_EQ(b.action, "Get Text");
  EXPECT_TRUE(b.has_output);
  EXPECT_EQ(b.output, "Variable");
  // A Variable output gains a leading percent on its target; NormalisesDestinations covers this
  // rule case by case.
  EXPECT_EQ(b.output_target, "%name");
  // The status text 3 is expected to equal the disabled and breakpoint flags combined.
  EXPECT_EQ(b.status, script::kDisabled | script::kBreakpoint);
  EXPECT_EQ(b.comment, "note");
  EXPECT_EQ(b.data, "d");
  EXPECT_EQ(b.timeout, "10");
  EXPECT_EQ(b.custom, "c");
  // Numbered elements count from one while the arrays count from zero: value8 lands in value[7]
  // and embedded_ID_2 in embedded[1].
  EXPECT_EQ(b.value[7], "v8");
  EXPECT_EQ(b.embedded[1], 7);
  // Run state starts fresh whatever the markup holds.
  EXPECT_EQ(b.run_result, script::kNotRun);
  EXPECT_EQ(b.run_count, 0);
}

TEST_F(ReaderTest, ElementRules) {
  // 300 characters is wider than every bounded field, so each case shows where its field is cut:
  // options at 258, data, values and custom at 259, action and output kind at 63. Text has no such
  // limit.
  std::string options300(300, 'x');
  std::string long_text(10000, 't');
  run_cases({
    {"one step without a root", step_of("Delay", tagged("timeout", "5")),
     {{F::kAction, "Delay"}, {F::kTimeout, "5"}}, 7},
    {"tag names ignore case", "<STEP><ACTION>DELAY</ACTION></STEP>", {{F::kAction, "DELAY"}}, 7},
    {"action trimmed", step_of(" \t\r\nDelay \r\n"), {{F::kAction, "Delay"}}, 7},
    {"unknown action", step_of("No Such Thing"), {{F::kAction, "No Such Thing"}}, 0},
    {"first occurrence counts", step_of("Type", tagged("text", "one") + tagged("TEXT", "two")),
     {{F::kText, "one"}}},
    {"order does not matter", "<step><text>t</text><action>Type</action></step>", {{F::kText, "t"}}, 4},
    {"recording over text", step_of("Type", tagged("text", "t") + tagged("recording", "r")),
     {{F::kText, "r"}}},
    {"options cut at 258", step_of("Type", tagged("options", options300)),
     {{F::kOptions, std::string(258, 'x')}}},
    {"options tidied", step_of("Mouse Click", tagged("options", ",,Left,,Up,")),
     {{F::kOptions, "Left,Up"}}},
    {"double blanks squeezed", step_of("Type", tagged("options", "A  B,,,C")), {{F::kOptions, "A B,C"}}},
    {"data cut at 259", step_of("Type", tagged("data", options300)), {{F::kData, std::string(259, 'x')}}},
    {"value cut at 259", step_of("Type", tagged("value3", options300)), {{F::kValue3, std::string(259, 'x')}}},
    {"action cut at 63", step_of(std::string(70, 'a')), {{F::kAction, std::string(63, 'a')}}},
    {"output kind cut at 63", step_of("Get Text", tagged("output", options300)),
     {{F::kOutput, std::string(63, 'x')}}},
    {"text unbounded", step_of("Type", tagged("text", long_text)), {{F::kText, long_text}}},
    {"unclosed tag runs to the end of the step", step_of("Delay", "<timeout>5"), {{F::kTimeout, "5"}}},
    {"unclosed tag cut at its width", step_of("Type", "<custom>" + options300),
     {{F::kCustom, std::string(259, 'x')}}},
    {"tag with a longer name is another tag", step_of("Type", "<texts>no</texts>" + tagged("text", "yes")),
     {{F::kText, "yes"}}},
    {"empty element", step_of("Type", "<text></text>"), {{F::kText, ""}}},
  });
}

// The cases show &amp; is replaced before the other named entities, so &amp;quot; ends fully
// decoded as a quote and &amp;lt;b&gt; as <b>, while &amp;amp; loses only one level because &amp;
// is not replaced a second time. Numeric forms decode with or without leading zeros; unknown names
// and a lone ampersand stay as written.
TEST_F(ReaderTest, EntitiesAreDecodedInOrder) {
  // Worked cut for options: 250 x plus "&amp;&amp;" is 260 characters, cut to 258 gives 250 x plus
  // "&amp;&am", and decoding then turns only the complete "&amp;" into "&", leaving "&&am".
  run_cases({
    {"ampersand first", step_of("Type", tagged("text", "&amp;quot;")), {{F::kText, "\""}}},
    {"ampersand then lt", step_of("Type", tagged("text", "&amp;lt;b&gt;")), {{F::kText, "<b>"}}},
    {"numeric forms", step_of("Type", tagged("text", "&#60;&#062;&#039;&#34;&#038;")), {{F::kText, "<>'\"&"}}},
    {"double ampersand entity decodes once", step_of("Type", tagged("text", "&amp;amp;")), {{F::kText, "&amp;"}}},
    {"unknown entity stays", step_of("Type", tagged("text", "a &nbsp; b &")), {{F::kText, "a &nbsp; b &"}}},
    {"in the action name", step_of("Send Email: &quot;mailto&quot;"), {{F::kAction, "Send Email: mailto"}}},
    {"in attribute values", step_of("Get Text", "<output value=\"a&amp;b\">File</output>"),
     {{F::kOutputTarget, "a&b"}}},
    {"in options, cut before decoding", step_of("Type", tagged("options", std::string(250, 'x') + "&amp;&amp;")),
     {{F::kOptions, std::string(250, 'x') + "&&am"}}},
  });
}

// Attribute names ignore case and order, a quoted > does not end the tag, a target is cut at 259,
// and a missing closing quote ends the value at the next >, so "abc>File" splits into target abc
// and output File.
TEST_F(ReaderTest, Attributes) {
  run_cases({
    {"any order and case",
     step_of("Type", "<onfail LOG=\"1\" Image=\"2\" value=\"lbl\">Jump to Label</onfail>"),
     {{F::kOnfail, "Jump to Label"}, {F::kOnfailTarget, "lbl"}}},
    {"quoted greater-than", step_of("Get Text", "<output value=\"a>b\">File</output>"),
     {{F::kOutputTarget, "a>b"}, {F::kOutput, "File"}}},
    {"target cut at 259", step_of("Get Text", "<output value=\"" + std::string(300, 'v') + "\">File</output>"),
     {{F::kOutputTarget, std::string(259, 'v')}}},
    {"missing closing quote", step_of("Get Text", "<output value=\"abc>File</output>"),
     {{F::kOutput, "File"}, {F::kOutputTarget, "abc"}}},
  });
  // Freed by hand because this read does not go through run_cases.
  script::free_document(kSlot);
  // Integer fields: log "x-3" is expected to give -3 and " 4 " to give 4 despite the blanks;
  // embedded_ID_8 fills embedded[7].
  ASSERT_EQ(read(step_of("Type", "<onfail log=\"x-3\" image=\"7\">Stop</onfail><indents> 4 </indents>"
                                 "<embedded_ID_8>-12</embedded_ID_8>")), 1);
  EXPECT_EQ(step(0).onfail_log, -3);
  EXPECT_EQ(step(0).onfail_image, 7);
  EXPECT_EQ(step(0).indents, 4);
  EXPECT_EQ(step(0).embedded[7], -12);
}

TEST_F(ReaderTest, StatusIsHexadecimal) {
  // Each status parses as hexadecimal, with an optional 0x or 0X prefix and surrounding blanks;
  // empty text, non-hex text and a bare prefix all give 0. For example "1F" is 1*16+15 = 31 and "
  // a " is 10.
  const std::pair<const char*, uint32_t> cases[] = {
    {"3", 3}, {"1F", 31}, {"0x10", 16}, {"0X2", 2}, {" a ", 10}, {"", 0}, {"zz", 0}, {"0x", 0},
  };
  std::string text;
  // All cases go into one document so step i pairs with cases[i].
  for (const auto& [status, want] : cases) text += step_of("Delay", tagged("status", status));
  ASSERT_EQ(read(text), int(std::size(cases)));
  // The case's status text is printed on failure.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(step(i).status, cases[i].second) << cases[i].first;
}

// Comments are removed before steps are found, even in the middle of a tag name, and a "<step"
// inside a step is overwritten with spaces instead of starting a new step.
TEST_F(ReaderTest, CommentsAndNestedSteps) {
  run_cases({
    {"comment removed", "<!-- <step><action>Beep</action></step> -->" + step_of("Delay"),
     {{F::kAction, "Delay"}}},
    {"comment inside a tag name", "<step><act<!-- x -->ion>Delay</action></step>", {{F::kAction, "Delay"}}},
    {"nested step tag blanked", step_of("Type", tagged("text", "a <steps> b")),
     {{F::kText, "a      s> b"}}},
  });
  script::free_document(kSlot);
  // The unclosed comment takes the second step with it.
  EXPECT_EQ(read(step_of("Delay") + "<!-- " + step_of("Beep")), 1);
  script::free_document(kSlot);
  // A "<step>" inside a step does not start another step; the step ends at its own closing tag.
  EXPECT_EQ(read("<step><action>Type</action><text><step></text></step>" + step_of("Delay")), 2);
  // Only the five characters of "<step" become spaces, so its ">" is left behind.
  EXPECT_EQ(step(0).text, "     >");
  EXPECT_EQ(step(1).action, "Delay");
}

// Old action names are rewritten to current ones, some adding options or values; the cases cover
// renames that chain through several names, matches by contains, by prefix and exact only, and
// renames that change the family.
TEST_F(ReaderTest, ActionConversions) {
  // An existing folder, so the two Wait for File/Folder steps below differ only in whether their
  // text names something on disk.
  std::string folder = platform::fs::temp_folder();
  run_cases({
    {"mouse double click", step_of("Left Button Double-Click"),
     {{F::kAction, "Mouse Click"}, {F::kOptions, "Left,Double-Click"}}, 6},
    {"appended after the step's options", step_of("Left Button Up", tagged("options", "Fast")),
     {{F::kAction, "Mouse Click"}, {F::kOptions, "Fast,Left,Up"}}},
    {"sort chain", step_of("sort"), {{F::kAction, "Sort"}}, 12},
    {"sort text", step_of("Sort Text"), {{F::kAction, "Sort"}}},
    {"mid string chain", step_of("Mid String"), {{F::kAction, "Mid String"}}, 12},
    {"sub text chain", step_of("Get Sub Text"), {{F::kAction, "Get Sub String"}}},
    {"api chain", step_of("Win32 API"), {{F::kAction, "Windows API"}}},
    {"contains replaces the whole name", step_of("Old Activate Window Step"), {{F::kAction, "Use Window"}}, 3},
    {"begins with", step_of("IF Process Exists"), {{F::kAction, "IF Process is Running"}}},
    {"exact only", step_of("Sort Data Now"), {{F::kAction, "Sort Data Now"}}, 0},
    {"left string gets the text family", step_of("Left String"), {{F::kAction, "Left Text String"}}, 12},
    {"clock ticks", step_of("Clock Ticks to String"), {{F::kAction, "Clock Ticks to Text"}}, 12},
    {"window appear sets value 1", step_of("Wait for Window to Appear", tagged("value1", "mine")),
     {{F::kAction, "Wait for Window"}, {F::kValue1, "Open"}}, 7},
    {"window disappear", step_of("Wait for Window to Disappear"), {{F::kValue1, "Close"}}},
    {"mouse click wait sets options", step_of("Wait for Mouse Click", tagged("options", "mine")),
     {{F::kAction, "Wait for Mouse"}, {F::kOptions, "Click"}}},
    {"press button", step_of("Press Button/Control", tagged("options", "Use Text")),
     {{F::kAction, "Child Control Action"}, {F::kOptions, "Use Text,Press"}}},
    {"press button without options", step_of("Press Button/Control"), {{F::kOptions, "Press"}}},
    {"uppercase", step_of("Uppercase"), {{F::kAction, "Change Case"}, {F::kOptions, "Upper"}}, 12},
    {"window capture", step_of("Window Image Capture", tagged("options", "x")),
     {{F::kAction, "Image Capture"}, {F::kOptions, "Window"}}},
    {"internet", step_of("IF Connected to Internet"),
     {{F::kAction, "IF Internet"}, {F::kOptions, "Connected"}}},
    {"old product name", step_of("Exit OrlenDesk"), {{F::kAction, "Exit Zelko Studio"}}},
    {"format cell", step_of("Format Cell", tagged("options", "o") + tagged("value3", "Cell Formatting,Bold") +
                                               tagged("value4", "A1")),
     {{F::kAction, "Set Cell Format"}, {F::kOptions, "Data Format,Bold"}, {F::kValue3, "A1"}, {F::kValue4, ""}}},
    {"computer information keeps family 15", step_of("Get Computer Information"),
     {{F::kAction, "Get Computer Information"}}, 15},
    {"BASIC names", step_of("Run BASIC Script"), {}, 16},
    {"number overrides", step_of("format number"), {}, 12},
  });
  // The folder test looks at each step's own text, even for the same old name.
  script::free_document(kSlot);
  // The second path appends a name not expected to exist, so only the first step becomes a folder
  // wait.
  ASSERT_EQ(read(step_of("Wait for File/Folder", tagged("text", folder)) +
                 step_of("Wait for File/Folder", tagged("text", folder + "no-such-entry-42"))), 2);
  EXPECT_EQ(step(0).action, "Wait for Folder");
  EXPECT_EQ(step(1).action, "Wait for File");
}

TEST_F(ReaderTest, OptionConversions) {
  // Old option, value and text forms are rewritten per action, while forms already current stay as
  // they are. Some rewrites move data between fields or change the action: a capture's text
  // becomes its file target when no output is given. One- and two-digit step references are
  // rewritten in any case, but the four-digit one stays.
  run_cases({
    {"contains any", step_of("IF Text", tagged("options", "Contains Any")),
     {{F::kOptions, "Contains Any Characters from List"}}},
    {"contains only", step_of("IF Text", tagged("options", "Contains Only")),
     {{F::kOptions, "Contains Only Characters from List"}}},
    {"already new", step_of("IF Text", tagged("options", "Contains Any Characters from List")),
     {{F::kOptions, "Contains Any Characters from List"}}},
    {"type ascii", step_of("Type", tagged("options", "Always use ASCII codes")),
     {{F::kOptions, "Simulated Keypress (ASCII)"}}},
    {"type normal", step_of("Type", tagged("options", "Normal Mode")), {{F::kOptions, "Let Zelko decide"}}},
    {"type oem", step_of("Type", tagged("options", "Never use any codes")),
     {{F::kOptions, "Simulated Keypress (OEM 7-bit)"}}},
    {"snap", step_of("Move", tagged("options", "Relative") + tagged("value1", "10,Snap to Position")),
     {{F::kValue1, "10"}, {F::kOptions, "Relative,Snap to Position"}}},
    {"window value words", step_of("Wait for Window", tagged("value1", "Disappear")), {{F::kValue1, "Close"}}},
    {"sql", step_of("Execute SQL Query", tagged("options", "ColumnsNames")), {{F::kOptions, "ColumnNames"}}},
    {"chop", step_of("Chop", tagged("options", "Chop Everything After")),
     {{F::kOptions, "Chop After and Including"}}},
    {"slow scan", step_of("Click on Image", tagged("options", "Slow")), {{F::kOptions, "Slow Pixel Scan"}}},
    {"slow scan kept", step_of("Click on Image", tagged("options", "Slow Pixel Scan")),
     {{F::kOptions, "Slow Pixel Scan"}}},
    {"slow scan by option", step_of("Wait for Pixel", tagged("options", "Image (Graphic),Slow")),
     {{F::kOptions, "Image (Graphic),Slow Pixel Scan"}}},
    {"setting off", step_of("Zelko Setting Change", tagged("options", "OFF")), {{F::kOptions, "Off (0)"}}},
    {"win key", step_of("Type", tagged("text", "{WinKey}r")), {{F::kText, "{WinKeyDown}{WinKeyUp}r"}}},
    {"os build", step_of("Get Computer Information", tagged("options", "OS Build Number")),
     {{F::kAction, "Operating System Details"}, {F::kOptions, "Build Number"}}, 15},
    {"os platform", step_of("Get Computer Information", tagged("options", "OS Platform ID")),
     {{F::kOptions, "Description"}}},
    {"memory", step_of("Get Computer Information", tagged("options", "Total Memory (MB)")),
     {{F::kAction, "Memory Details"}, {F::kOptions, "Total Memory,Megabyte (MB)"}}},
    {"monitors", step_of("Get Computer Information", tagged("options", "Monitor Count")),
     {{F::kAction, "Video Details"}, {F::kOptions, "Number of Monitors"}}},
    {"computer name", step_of("Get Computer Information", tagged("options", "Computer Name")),
     {{F::kAction, "Operating System Details"}, {F::kOptions, "Computer Name"}}},
    {"get cell format", step_of("Get Cell", tagged("options", "Get Data,Get Formatting")),
     {{F::kAction, "Get Cell Format"}, {F::kOptions, "Data Format"}}},
    {"get cell data", step_of("Get Cell", tagged("options", "Get Data,Value")),
     {{F::kAction, "Get Cell"}, {F::kOptions, "Value"}}},
    {"capture file from text", step_of("Image Capture", tagged("text", "c:\\shot.bmp")),
     {{F::kText, ""}, {F::kOutput, "File"}, {F::kOutputTarget, "c:\\shot.bmp"}}},
    {"capture keeps its target", step_of("Image Capture", tagged("text", "t") + "<output value=\"v\">File</output>"),
     {{F::kText, "t"}, {F::kOutputTarget, "v"}}},
    {"tag source", step_of("Extract Web Tag/Link", tagged("options", "Full Tag Source")),
     {{F::kOptions, "Raw Inner Tag"}}},
    {"step references", step_of("Type", tagged("text", "{step_action12} {STEP_ACTION3}x {step_action1234}") +
                                            "<onfail value=\"{step_action7}\">Stop</onfail>"),
     {{F::kText, "{step[12].action} {step[3].action}x {step_action1234}"}, {F::kOnfailTarget, "{step[7].action}"}}},
  });
}

TEST_F(ReaderTest, NormalisesDestinations) {
  // Variable and failure-variable targets gain a leading percent unless they are a {token}, and
  // surrounding blanks are trimmed. A 259-character target keeps its width: the percent plus 258
  // r, so the last r is dropped.
  run_cases({
    {"variable gets a percent", step_of("Get Text", "<output value=\"result\">Variable</output>"),
     {{F::kOutputTarget, "%result"}}},
    {"token stays", step_of("Get Text", "<output value=\"{result}\">Variable</output>"),
     {{F::kOutputTarget, "{result}"}}},
    {"blanks trimmed", step_of("Get Text", "<output value=\"  r  \"> Variable </output>"),
     {{F::kOutput, "Variable"}, {F::kOutputTarget, "%r"}}},
    {"other kinds untouched", step_of("Get Text", "<output value=\"r\">File</output>"), {{F::kOutputTarget, "r"}}},
    {"failure variable", step_of("Type", "<onfail value=\"err\">Set Variable</onfail>"),
     {{F::kOnfailTarget, "%err"}}},
    {"label text trimmed", step_of("Label", tagged("text", "  start  ")), {{F::kText, "start"}}},
    {"other texts keep blanks", step_of("Type", tagged("text", "  start  ")), {{F::kText, "  start  "}}},
    {"full-width target keeps its width",
     step_of("Get Text", "<output value=\"" + std::string(259, 'r') + "\">Variable</output>"),
     {{F::kOutputTarget, "%" + std::string(258, 'r')}}},
  });
}

TEST_F(ReaderTest, NothingIsReadWithoutStepsOrActions) {
  // The loop runs from 0 to 100000 inclusive, giving 100001 empty steps; with a real step after
  // them the limit is passed and the whole read yields nothing.
  std::string too_many;
  for (int i = 0; i <= 100000; ++i) too_many += "<step></step>";
  const std::pair<const char*, std::string> cases[] = {
    {"empty", ""},
    {"no steps", "<Zelko><action>Delay</action></Zelko>"},
    {"no action", "<step><text>x</text></step>"},
    {"action only in a comment", "<step><!--<action>--></step>"},
    {"more than 100000 steps", too_many + step_of("Delay")},
  };
  // The document must stay empty after each case, so no free is needed between them.
  for (const auto& [what, text] : cases) {
    EXPECT_EQ(read(text), 0) << what;
    EXPECT_EQ(doc().step_count(), 0) << what;
  }
  // A step that never closes is not read.
  EXPECT_EQ(read(step_of("Delay") + "<step><action>Beep</action>"), 1);
}

// A blank action in the third step stops the load: the two earlier steps are kept and one error
// box names the failing step and the last step kept.
TEST_F(ReaderTest, EmptyActionStopsTheLoad) {
  // Records the error box so the test can compare its text.
  BoxRecorder boxes;
  int n = read(step_of("Delay") + step_of("Beep") + step_of("  ") + step_of("Delay"));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(doc().step_count(), 2);
  EXPECT_EQ(boxes.boxes, std::vector<std::string>{
                             "Zelko Error|Empty <action> tag in step #3\n\nDiscontinuing file load at step #2"});

  script::free_document(kSlot);
  boxes.boxes.clear();
  // A first step with no action element stops the load the same way, reading 0 and naming step #1
  // both as the failing step and as where loading stopped.
  EXPECT_EQ(read("<step><text>x</text></step>" + step_of("Delay")), 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].find("step #1\n\nDiscontinuing file load at step #1"), std::string::npos)
      << boxes.boxes[0];
}

TEST_F(ReaderTest, InsertsAtAClampedPosition) {
  ASSERT_EQ(read(step_of("Delay", tagged("text", "A")) + step_of("Delay", tagged("text", "B"))), 2);
  // Each pair is an insert position and the expected order afterwards: 1 goes between A and B, 99
  // is clamped to after the last step, and -5 is clamped to the front.
  const std::pair<int, const char*> inserts[] = {{1, "A X B"}, {99, "A X B Y"}, {-5, "Z A X B Y"}};
  const char* names[] = {"X", "Y", "Z"};
  for (size_t i = 0; i < std::size(inserts); ++i) {
    ASSERT_EQ(read(step_of("Beep", tagged("text", names[i])), inserts[i].first), 1);
    std::string order;
    // Step texts joined by single spaces show the order in one string.
    for (const script::Step& s : doc().steps) order += (order.empty() ? "" : " ") + std::string(s.text);
    EXPECT_EQ(order, inserts[i].second);
  }
}

// The load-time defaults come from the settings store.
TEST_F(ReaderTest, DefaultDestinationsFromSettings) {
  // Defaults are written under the wildcard prefix and deleted at the end of the test.
  settings::write_setting_text("*\\DefaultOutputTo", "Variable");
  settings::write_setting_text("*\\DefaultOutputTo_Option", "out");
  settings::write_setting_text("*\\DefaultFailureMode", "Continue");
  settings::write_setting_text("*\\DefaultFailureMode_Option", "x");
  // The rest of the test depends on the store keeping the value, so it stops here if it did not.
  ASSERT_EQ(settings::read_setting_text("*\\DefaultOutputTo"), "Variable") << "the settings store kept no setting";
  {
    // Get Text takes the default output and failure mode; Use Window and the For loop get no
    // default output, an explicit output or onfail is kept as given, and Delay gets no failure
    // mode.
    ASSERT_EQ(read(step_of("Get Text") + step_of("Use Window") + step_of("Start 'For' Loop") +
                   step_of("Read File", "<output value=\"mine\">File</output>") + step_of("Delay") +
                   step_of("Kill Process", "<onfail>Stop</onfail>")), 6);
    EXPECT_EQ(step(0).output, "Variable");
    EXPECT_EQ(step(0).output_target, "%out");
    EXPECT_EQ(step(0).onfail, "Continue");
    EXPECT_EQ(step(0).onfail_target, "x");
    EXPECT_EQ(step(1).output, "");
    EXPECT_EQ(step(2).output, "");
    EXPECT_EQ(step(3).output, "File");
    EXPECT_EQ(step(4).onfail, "");  // Delay has no failure mode
    EXPECT_EQ(step(5).onfail, "Stop");
    script::free_document(kSlot);
    // With "(Do Not Save)" as the default, a step without its own output keeps an empty output.
    settings::write_setting_text("*\\DefaultOutputTo", "(Do Not Save)");
    ASSERT_EQ(read(step_of("Get Text")), 1);
    EXPECT_EQ(step(0).output, "");
  }
  // Removes the defaults so later tests read without them.
  for (const char* name : {"*\\DefaultOutputTo", "*\\DefaultOutputTo_Option", "*\\DefaultFailureMode",
                           "*\\DefaultFailureMode_Option"})
    settings::delete_setting(name);
}

// Fuzz findings, and texts that end in the middle of a tag, an attribute or a comment.
TEST_F(ReaderTest, FuzzFindingsReadSafely) {
  // Stored inputs kept in the source tree, located from the source-folder macro.
  std::filesystem::path dir = std::filesystem::path(ZELKO_SOURCE_DIR) / "tests/fixtures/fuzz/reader";
  ASSERT_TRUE(std::filesystem::exists(dir)) << dir;
  BoxRecorder boxes;  // a finding may stop its load with a message
  // Each stored input must read without crashing and return a count equal to the steps in the
  // document; the slot is freed after each so counts do not accumulate.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    int n = read(bytes.str());
    EXPECT_EQ(n, doc().step_count()) << entry.path();
    script::free_document(kSlot);
  }
}

}  // namespace
