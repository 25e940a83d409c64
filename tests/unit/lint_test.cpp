// The script checker of zelkoc: each kind of mistake is found on its line, clean scripts give
// no finding.
#include "tools/zelkoc/lint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each step opens with a tab-indented <step> line and closes with </step>, so a step of n body
// lines takes n + 2 lines of the script.
std::string step(std::string_view body) { return "\t<step>\n" + std::string(body) + "\t</step>\n"; }
std::string script(std::initializer_list<std::string> steps) {
  std::string s = "<Zelko>\n";
  for (const std::string& st : steps) s += st;
  return s + "</Zelko>\n";
}
std::string action(std::string_view name, std::string_view text = {}) {
  return step("\t\t<action>" + std::string(name) + "</action>\n" +
              (text.empty() ? std::string() : "\t\t<text>" + std::string(text) + "</text>\n"));
}

TEST(Lint, EachMistakeIsFoundOnItsLine) {
  struct Case {
    std::string text;
    int line;
    lint::Severity severity;
    const char* message;
  } cases[] = {
      {script({action("Write Log", "x")}), 3, lint::Severity::kError,
       "unknown action 'Write Log'; did you mean 'Write to Log'?"},
      {script({action("Comment"), action("IF Expression", "1=1"), action("Comment")}), 5, lint::Severity::kError,
       "the IF block of step 2 is not closed: END IF is missing"},
      {script({action("Start 'For' Loop", "3"), action("Comment")}), 2, lint::Severity::kError,
       "the loop of step 1 is not closed: NEXT LOOP is missing"},
      {script({action("END IF")}), 2, lint::Severity::kError, "END IF without an open IF block"},
      {script({action("GOTO Label", "finish")}), 4, lint::Severity::kError,
       "GOTO Label jumps to label 'finish', which no Label step defines"},
      {script({action("Label", "a"), action("Label", "A")}), 6, lint::Severity::kWarning,
       "label 'A' is defined twice; jumps go to the first, at line 2"},
      {script({step("\t\t<action>Delay</action>\n\t\t<onfail value=\"gone\">Jump to Label</onfail>\n")}), 4,
       lint::Severity::kError, "the failure mode of step 1 jumps to label 'gone', which no Label step defines"},
      {script({action("Set Variable", "=2+*3")}), 4, lint::Severity::kError,
       "the formula in <text> of step 1 cannot be read: Formula Error"},
      {script({step("\t\t<action>Delay</action>\n\t\t<colour>red</colour>\n")}), 4, lint::Severity::kError,
       "unknown field <colour>: the runner ignores it"},
      {script({step("\t\t<action>Comment</action>\n\t\t<text>open\n")}), 4, lint::Severity::kError,
       "<text> is not closed"},
      {"<Zelko>\n\t<step>\n\t\t<action>Delay</action>\n</Zelko>\n", 2, lint::Severity::kError,
       "<step> is not closed with </step>"},
      {script({action("Exit Run", "seven")}), 4, lint::Severity::kError, "the exit code 'seven' is not a number"},
      {script({action("  ")}), 3, lint::Severity::kError, "has an empty <action>"},
      {script({step("\t\t<action>Delay</action>\n\t\t<output value=%x>Variable</output>\n")}), 4,
       lint::Severity::kError, "the value of attribute value must be in quotes"},
  };
  // ASSERT_FALSE returns from the whole test, so a script that gives no finding keeps the cases
  // after it from being checked.
  for (const Case& c : cases) {
    lint::Report r = lint::check_script(c.text);
    ASSERT_FALSE(r.findings.empty()) << c.text;
    bool hit = false;
    for (const lint::Finding& f : r.findings)
      hit |= f.line == c.line && f.severity == c.severity && f.message.find(c.message) != std::string::npos;
    EXPECT_TRUE(hit) << c.message << "\n" << lint::findings_json("t", r);
  }
}

// The sound script nests an IF in a loop, has unescaped < and & in a text, a GOSUB to a variable
// rather than a label, a failure jump to a defined label and an older action name, and none of
// these may give a finding.
TEST(Lint, SoundScriptsGiveNoFinding) {
  const std::string text = script({
      action("Label", "top"),
      action("Start 'For' Loop", "3"),
      action("IF Expression", "%i > 1"),
      action("Write to Log", "a < b & c"),
      action("ELSE"),
      action("Set Variable", "=(2+3)*4"),
      action("END IF"),
      action("NEXT LOOP"),
      action("GOSUB Label", "%target"),
      step("\t\t<action>Delay</action>\n\t\t<onfail value=\"top\" image=\"0\" log=\"1\">Jump to Label</onfail>\n"),
      action("create/set variable", "old name, still known"),
      action("Exit Run", "0"),
  });
  // The leading comment holds "<step>", yet the count stays at the twelve actions, so text inside
  // a comment is not read as a tag.
  lint::Report r = lint::check_script("<!-- a comment <step> -->\n" + text);
  EXPECT_TRUE(r.findings.empty()) << lint::findings_json("t", r);
  EXPECT_EQ(r.steps.size(), 12u);
}

// Columns are one-based: "<step><action>" is 14 characters, so the misspelt name begins at column
// 15, and the caret line indents the caret by two leading spaces plus 14.
TEST(Lint, FindingsPointAtTheColumnAndCarryTheLine) {
  lint::Report r = lint::check_script("<step><action>Dealy</action></step>");
  ASSERT_EQ(r.findings.size(), 1u);
  EXPECT_EQ(r.findings[0].column, 15);
  EXPECT_EQ(lint::format_finding("s.zks", r.findings[0]),
            "s.zks:1:15: error: unknown action 'Dealy'; did you mean 'Delay'?\n"
            "  <step><action>Dealy</action></step>\n"
            "                ^\n");
}

}  // namespace
