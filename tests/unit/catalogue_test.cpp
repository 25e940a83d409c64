/*
 * Tests the action catalogue, which is a compiled table of actions plus a text form whose lines
 * hold tilde-separated fields: name, family, icon, kind, two flag fields and an optional default
 * step. lookup_action searches that text by name. Tests either load their own text with
 * load_catalogue, plain or compressed, or call unload_catalogue so that the next lookup loads a
 * catalogue itself. The loaded catalogue is shared by every test, so each test that loads text
 * unloads it at its end.
 */
#include "script/catalogue.h"

#include <gtest/gtest.h>

#include <string>

#include "pe_builder.h"
#include "platform/fs.h"
#include "script/compress.h"
#include "script/documents.h"
#include "script/resources.h"

namespace {

using catalogue::Entry;
using catalogue::lookup_action;

TEST(Catalogue, CountsMatchTheActionList) {
  size_t output = 0, no_fail = 0;
  for (size_t i = 0; i < catalogue::kActionCount; ++i) {
    output += catalogue::kActions[i].has_output;
    no_fail += !catalogue::kActions[i].has_failure_mode;
  }
  // expect_whole_table_found expects these same three totals from the loaded text, so the table
  // and every catalogue text have to change together.
  EXPECT_EQ(catalogue::kActionCount, 217u);
  EXPECT_EQ(output, 86u);
  EXPECT_EQ(no_fail, 54u);
}

// Looks every action of the table up in the loaded text.
void expect_whole_table_found() {
  size_t found = 0, output = 0, no_fail = 0;
  for (size_t i = 0; i < catalogue::kActionCount; ++i) {
    const catalogue::Action& a = catalogue::kActions[i];
    Entry e;
    // A missing name is reported and skipped, so one run lists every action the text lacks, and
    // the totals below then fall short.
    if (!lookup_action(a.name, &e)) {
      ADD_FAILURE() << a.name << " not found";
      continue;
    }
    ++found;
    output += e.has_output;
    no_fail += !e.has_failure_mode;
    EXPECT_EQ(e.family, a.family) << a.name;
    EXPECT_EQ(e.icon, a.icon) << a.name;
    EXPECT_EQ(e.kind, a.kind) << a.name;
    EXPECT_EQ(e.has_output, a.has_output) << a.name;
    EXPECT_EQ(e.has_failure_mode, a.has_failure_mode) << a.name;
  }
  EXPECT_EQ(found, 217u);
  EXPECT_EQ(output, 86u);
  EXPECT_EQ(no_fail, 54u);
}

TEST(CatalogueLookup, TheBuiltInTextHoldsEveryAction) {
  // Because nothing is loaded, the lookups below load a catalogue on their own, and this test
  // expects that to be the built-in text.
  catalogue::unload_catalogue();
  expect_whole_table_found();
}

TEST(CatalogueLookup, NamesAreWholeFirstFieldsInAnyCase) {
  catalogue::unload_catalogue();
  struct Case {
    const char* name;
    bool found;
    int family;
    bool output, failure_mode;
  } cases[] = {
      {"Delay", true, 7, false, false},
      {"delay", true, 7, false, false},
      {"DELAY", true, 7, false, false},
      {"Dela", false, 0, false, false},
      {"Delay ", false, 0, false, false},
      {" Delay", false, 0, false, false},
      {"Delay~7", true, 7, false, false},  // the search for line break, name and "~" spans fields
      {"", false, 0, false, false},
      {"Start", true, 2, true, true},  // the first line
      {"windows api", true, 16, true, true},  // the last line
      {"Use Window", true, 3, true, true},
      {"Type", true, 4, false, false},
      {"Start 'For' Loop", true, 13, true, false},
      {"Exit Zelko Studio", true, 13, false, false},
      {"Read File", true, 9, true, true},
      {"IF Pixel Equals", true, 14, true, true},
  };
  for (const Case& c : cases) {
    Entry e;
    // Family starts at 99, so the cases that expect 0 show that a failed lookup clears the entry
    // instead of leaving it as it was.
    e.family = 99;
    EXPECT_EQ(lookup_action(c.name, &e), c.found) << c.name;
    EXPECT_EQ(e.family, c.family) << c.name;
    EXPECT_EQ(e.has_output, c.output) << c.name;
    EXPECT_EQ(e.has_failure_mode, c.failure_mode) << c.name;
  }
}

TEST(CatalogueLookup, DefaultStepIsCompletedToAWholeStep) {
  // The field after the flags is the default step, which is wrapped as
  // <step><action>NAME</action>…</step> using the name as passed in. A leading "<step>" and the
  // blanks before it are absorbed, written \r\n becomes a real CR LF, and a field with its own
  // <action> is returned unchanged.
  catalogue::load_catalogue(
      "\r\nDelay~7~142~-1~N~N~<timeout>1</timeout>\r\n"
      "Plain~1~2~3~N~N~\r\n"
      "Bare~1~2~3\r\n"
      "Escaped~1~2~3~@~#~   <step><text>a\\r\\nb</text>\r\n"
      "Own~1~2~3~@~#~<step><action>Other</action><options>x</options></step>\r\n");
  struct Case {
    const char* name;
    const char* step;
  } cases[] = {
      {"delay", "<step><action>delay</action><timeout>1</timeout></step>"},
      {"Plain", "<step><action>Plain</action></step>"},
      {"Bare", "<step><action>Bare</action></step>"},
      {"Escaped", "<step><action>Escaped</action><text>a\r\nb</text></step>"},
      {"Own", "<step><action>Other</action><options>x</options></step>"},
      {"Missing", ""},
  };
  for (const Case& c : cases) {
    Entry e;
    // Starting from "stale" shows that the step is overwritten in every case, and a name that is
    // not found leaves it empty.
    std::string step = "stale";
    lookup_action(c.name, &e, &step);
    EXPECT_EQ(step, c.step) << c.name;
  }
  catalogue::unload_catalogue();
}

TEST(CatalogueLookup, FollowsTheTextSearchOnOddNamesAndTexts) {
  const std::string long_name(61, 'x');
  catalogue::load_catalogue(
      "\r\nDup~1~0~0~@~#\r\n"
      "DUP~2~0~0~@~#\r\n"
      "Wait~For~7~1~@~#\r\n"
      "\nsplit\nLine~5~0~0~@~#\r\n" +
      long_name + "~6~0~0~@~#\r\n" +
      long_name + "y~8~0~0~@~#\r\n"
      "Trailing~3~44~55~@x~#y~\r\n"
      "NoFlags~3~1~1~ @~ #\r\n" +
      std::string("\0\r\nGone~4~0~0~@~#\r\n", 20));
  // The first matching line wins, so "dup" gets family 1. Fields are read from the line's first
  // tilde onwards, so "Wait" and "Wait~For" both read "For" as the family (0) and 7 as the icon.
  // Searched names are cut to 61 characters, so both longer names find the family 6 line. The NUL
  // byte ends the searched text, which hides "Gone".
  struct Case {
    std::string name;
    bool found;
    int family, icon;
  } cases[] = {
      {"dup", true, 1, 0},                      // the first of two lines
      {"Wait~For", true, 0, 7},                 // matches across fields: "For" is no number
      {"Wait", true, 0, 7},
      {"split\nLine", true, 0, 0},              // across a line break; the line ends there
      {"Line", true, 5, 0},
      {long_name, true, 6, 0},
      {long_name + "y", true, 6, 0},            // names are cut to 61 characters
      {long_name + "yz", true, 6, 0},
      {"Trailing", true, 3, 44},
      {"Gone", false, 0, 0},
  };
  for (const Case& c : cases) {
    Entry e;
    EXPECT_EQ(lookup_action(c.name, &e), c.found) << c.name;
    EXPECT_EQ(e.family, c.family) << c.name;
    EXPECT_EQ(e.icon, c.icon) << c.name;
  }
  Entry e;
  ASSERT_TRUE(lookup_action("Trailing", &e));
  // Kind is the fourth field. Only the first character of a flag field counts, so "@x" and "#y"
  // set both flags, while a blank before "@" or "#" leaves them clear.
  EXPECT_EQ(e.kind, 55);
  EXPECT_TRUE(e.has_output && e.has_failure_mode);
  ASSERT_TRUE(lookup_action("NoFlags", &e));
  EXPECT_FALSE(e.has_output || e.has_failure_mode);
  catalogue::unload_catalogue();
}

TEST(CatalogueLookup, PlainAndCompressedResources) {
  // catalogue_text is the built-in text, and both its compressed form and its plain form must
  // agree with the table.
  const std::string text = catalogue::catalogue_text();
  catalogue::load_catalogue(compress::compress(text));
  expect_whole_table_found();
  catalogue::load_catalogue(text);
  expect_whole_table_found();

  // Starting with a capital letter, the resource is text as it stands; its first line
  // follows no line break and cannot be found.
  catalogue::load_catalogue("Zeta~1~0~0~N~N~\r\nAlpha~5~0~0~N~N~\r\n");
  Entry e;
  EXPECT_FALSE(lookup_action("Zeta", &e));
  EXPECT_TRUE(lookup_action("Alpha", &e));
  EXPECT_EQ(e.family, 5);

  // A block that does not decode leaves an empty catalogue.
  catalogue::load_catalogue("\x01\x02");
  // "Delay" is missing as well, because a failed decode does not fall back to the built-in text.
  EXPECT_FALSE(lookup_action("Delay", &e));
  catalogue::unload_catalogue();
}

TEST(CatalogueLookup, ALibraryDocumentBringsItsOwnCatalogue) {
  // The module holds one resource, the text in plain. Once the current document points at it, the
  // next lookup after unloading reads that text instead of the built-in one.
  std::string module = platform::fs::temp_folder() + "zelko_catalogue_test.DLL";
  std::string plain = "\r\nOnly Action~9~1~1~@~#\r\n";
  ASSERT_TRUE(platform::fs::write_file(module, pe_builder::image({{10, 9001, 0x409, plain}})));
  script::Document& doc = script::document(script::current_document());
  std::string saved_path = doc.path;
  doc.path = module;
  catalogue::unload_catalogue();
  Entry e;
  EXPECT_TRUE(lookup_action("only action", &e));
  EXPECT_EQ(e.family, 9);
  EXPECT_FALSE(lookup_action("Delay", &e));

  // Loaded once: the document changing does not reload it.
  doc.path = saved_path;
  EXPECT_TRUE(lookup_action("only action", &e));
  // After unloading, the restored path brings the built-in text back on the next lookup.
  catalogue::unload_catalogue();
  EXPECT_FALSE(lookup_action("only action", &e));
  EXPECT_TRUE(lookup_action("Delay", &e));
  platform::fs::remove_file(module);
}

TEST(CatalogueLookup, TheWindowsProgramCarriesTheCatalogue) {
  std::string image;
  if (!platform::fs::read_file(ZELKO_SOURCE_DIR "/build/win32/zelko.exe", &image))
    GTEST_SKIP() << "no Windows build";
  std::string block;
  ASSERT_TRUE(resources::find_pe_resource(image, resources::kCatalogue, &block));
  // The first byte of the block must not make it look like plain text.
  const char first = block[0];
  EXPECT_FALSE(first == '\t' || first == '\n' || first == '\r' || first == ' ' || (first >= 'A' && first <= 'Z'));
  std::string text;
  ASSERT_TRUE(compress::decompress(block, &text));
  // The decompressed block must begin with the built-in text, and the substr comparison allows
  // extra bytes after it.
  EXPECT_EQ(text.substr(0, catalogue::catalogue_text().size()), catalogue::catalogue_text());
  catalogue::load_catalogue(block);
  expect_whole_table_found();
  catalogue::unload_catalogue();
}

}  // namespace
