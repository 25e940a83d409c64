// "Create Adobe PDF" as a step: which fields are expanded or worked out, the defaults of empty
// fields, the document information, the failures and the log note for cut lines. The writer
// itself is tested in pdf_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "vars/store.h"
#include "vars_fixture.h"

namespace {

class PdfActionTest : public VarsFixture {
 protected:
  void SetUp() override {
    VarsFixture::SetUp();
    path = platform::fs::temp_folder() + "zelko_pdf_action_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf";
    platform::fs::remove_file(path);
  }
  void TearDown() override {
    platform::fs::remove_file(path);
    VarsFixture::TearDown();
  }

  // The step's fields: value1 .. value8 by number; the text and options as given.
  int create(std::string_view text, std::string_view options, std::initializer_list<std::pair<int, std::string_view>> values,
             std::string_view data = {}) {
    script::Step& s = add("Create Adobe PDF", 9, text);
    doc().set(s.value[0], path);
    doc().set(s.options, options);
    doc().set(s.data, data);
    for (const auto& [n, v] : values) doc().set(s.value[n - 1], v);
    run::clear_step_error();
    int index = doc().step_count() - 1;
    return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index));
  }

  std::string file() const {
    std::string data;
    platform::fs::read_file(path, &data);
    return data;
  }
  static bool holds(const std::string& data, std::string_view part) { return data.find(part) != std::string::npos; }

  std::string path;
};

TEST_F(PdfActionTest, FieldsAreExpandedOrWorkedOutAsTheirKindWants) {
  vars::write_variable("who", "Ann (ed.)");
  vars::write_variable("f", "Times");
  ASSERT_EQ(create("Hello %who", "Contents,PageNum",
                   {{2, "%f"}, {3, "=5*2"}, {4, "1 + 1"}, {5, "0.5*2"}, {6, "4 + 4.5"}, {7, "=5.5*2"}, {8, "Report"}},
                   "%who"),
            1)
      << run::step_error();
  std::string pdf = file();
  EXPECT_EQ(pdf.substr(0, 8), "%PDF-1.3");
  EXPECT_TRUE(holds(pdf, "(Hello Ann \\(ed.\\)) Tj"));  // text expanded and escaped
  EXPECT_FALSE(holds(pdf, "Times-Roman"));             // the font name is taken as typed
  EXPECT_TRUE(holds(pdf, "/F1 10 Tf\n144 720 Td\n0 -10 TD"));  // size 10; margins 2 and 1 inch
  EXPECT_TRUE(holds(pdf, "/MediaBox [0 0 612 792]"));
  EXPECT_TRUE(holds(pdf, "/Title (Report)"));
  EXPECT_TRUE(holds(pdf, "/Subject (Report)"));
  EXPECT_TRUE(holds(pdf, "/Author (Ann \\(ed.\\))"));
  // "Zelko Studio® " and the version, in UTF-16 for the registered sign.
  EXPECT_TRUE(holds(pdf, "/Producer <FEFF005A0065006C006B006F002000530074007500640069006F00AE0020"));
  EXPECT_TRUE(holds(pdf, "/Outlines"));
  EXPECT_TRUE(holds(pdf, "(Page 1 of 1) Tj"));
}

TEST_F(PdfActionTest, EmptyFieldsTakeTheDefaultsAndTheTitleIsTheFileName) {
  ASSERT_EQ(create("%x stays", "No Variable Expansion", {}), 1) << run::step_error();
  std::string pdf = file();
  EXPECT_TRUE(holds(pdf, "(%x stays) Tj"));
  EXPECT_TRUE(holds(pdf, "/BaseFont /Helvetica"));
  EXPECT_TRUE(holds(pdf, "/F1 12 Tf\n72 738 Td\n0 -12 TD"));
  std::string title = "/Title (zelko_pdf_action_EmptyFieldsTakeTheDefaultsAndTheTitleIsTheFileName)";
  EXPECT_TRUE(holds(pdf, title));
  EXPECT_FALSE(holds(pdf, "/Outlines"));  // no "Content" in the options
  EXPECT_FALSE(holds(pdf, "Page 1 of 1"));
}

TEST_F(PdfActionTest, FailuresAndCutLinesAreReported) {
  EXPECT_EQ(create("", "", {}), 0);
  EXPECT_EQ(run::step_error(), "No text/data provided");
  EXPECT_EQ(create("x", "", {{4, "5"}}), 0);
  EXPECT_EQ(run::step_error(),
            "The side margins of 5 inches leave no room for text on a page 8.5 inches wide");
  path = platform::fs::temp_folder() + "zelko_no_such_folder" + platform::fs::separator() + "x" +
         platform::fs::separator() + "a.pdf";
  ASSERT_FALSE(platform::fs::exists(path));
  EXPECT_EQ(create("x", "", {}), 0);
  EXPECT_EQ(run::step_error().rfind("Cannot create the PDF file \"", 0), 0u) << run::step_error();

  path = platform::fs::temp_folder() + "zelko_pdf_action_cut.pdf";
  EXPECT_EQ(create(std::string(200, 'w') + "\r\nshort", "", {}), 1);
  EXPECT_EQ(log_lines().back(),
            "    WARNING: 1 line(s) longer than the PDF page were cut at its width; the Wrap option keeps them whole");
  const size_t lines = log_lines().size();
  EXPECT_EQ(create(std::string(200, 'w'), "Wrap", {}), 1);
  EXPECT_EQ(log_lines().size(), lines);
  platform::fs::remove_file(path);
}

}  // namespace
