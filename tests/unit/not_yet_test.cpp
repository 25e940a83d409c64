// Every action whose work is not part of the program yet fails with a step error that says
// so, and the failure mode applies: a script can tell a missing feature from a working one.
// As a family lands, its lines go from these lists.
#include <gtest/gtest.h>

#include <string>

#include "engine/dispatch.h"
#include "engine/step_loop.h"
#include "platform/input.h"
#include "run/run.h"
#include "script/catalogue.h"
#include "vars_fixture.h"

namespace {

constexpr const char* kNotYet[] = {
    // Waits
    "Wait for Date/Time", "Wait for Keypress", "Wait for Typed Text", "Wait for Mouse",
    "Wait for Window", "Wait for File", "Wait for Folder", "Wait for Pixel", "Wait for Image",
    "Wait for Clipboard", "Wait for Screen Saver", "Wait for Idle", "Wait for Restart",
    // Messages, prompts and popups
    "Display Message", "Display Warning", "Ask Yes/No Question", "Input Value", "Screen Message",
    "Status Popup", "Progress Bar Popup", "Balloon Popup", "Tray Icon", "Display Image",
    "Login Prompt", "Select from List", "Select File", "Select Folder", "Select Drive",
    "Select Date", "Custom Message", "Custom Dialog",
    // Files and folders, PDF
    "Read File", "Read File Line", "Write/Create File", "Get File Info", "Copy File",
    "Move/Rename File", "Delete File", "Compare Files", "Search in File", "Find File",
    "Change File Size", "Split File", "Create Folder", "Copy Folder", "Move/Rename Folder",
    "Delete Folder", "Set Current Directory", "Set File Association", "Map Drive",
    "Map Drive Prompt", "Create Shortcut", "Create Adobe PDF", "Count Files/Folders",
    "Count File Lines",
    // Workbooks
    "Create Workbook", "Open Workbook", "Save Workbook", "Close Workbook", "Get Cell", "Set Cell",
    "Select Cell", "Get Cell Format", "Set Cell Format",
    // Databases, registry and INI data
    "Execute SQL Query", "Get Columns", "Get Tables", "Get Data Sources", "Open Data Administrator",
    "Read Registry", "Write Registry", "Copy Registry", "Delete Registry", "Read INI Data",
    "Write INI Data", "Delete INI Data",
    // Serial port
    "Serial Port Send", "Serial Port Receive",
};

// Steps that reach a part of the program that is not built yet: the reason names the part.
struct Missing {
  const char* action;
  const char* options;
  const char* error;
  bool needs_desktop;  // without a desktop the step fails earlier, for that reason
};
constexpr std::string_view kScreen = "Searching the screen for pixels and images is not available yet";
constexpr std::string_view kDatasets = "Datasets are not available yet: 'Execute SQL Query' is not built";
const Missing kMissingParts[] = {
    {"IF Pixel Equals", "", kScreen.data(), false},
    {"IF Pixel is Visible", "", kScreen.data(), false},
    {"IF Image is Visible", "", kScreen.data(), false},
    {"Start Dataset Loop", "", kDatasets.data(), false},
    {"Move to Image", "", kScreen.data(), true},
    {"Click on Image", "", kScreen.data(), true},
    {"Use Window", "Image", kScreen.data(), true},
};

class NotYetTest : public VarsFixture {
 protected:
  static script::Step& step_of(std::string_view action, std::string_view options = {}) {
    catalogue::Entry entry;
    EXPECT_TRUE(catalogue::lookup_action(action, &entry)) << action;
    script::Step& s = add(action, entry.family);
    doc().set(s.options, options);
    return s;
  }
  static int dispatch(int index) { return engine::dispatch_step(kSlot, index, *script::step_at(kSlot, index)); }
};

TEST_F(NotYetTest, EveryActionNotBuiltFailsSayingSo) {
  for (const char* action : kNotYet) {
    SetUp();
    step_of(action);
    run::clear_step_error();
    EXPECT_EQ(dispatch(0), run::kFailure) << action;
    EXPECT_EQ(run::step_error(), std::string("'") + action + "' is not available yet");
    EXPECT_TRUE(run::step_fault()) << action;
    TearDown();
  }
}

TEST_F(NotYetTest, StepsThatNeedAPartNotBuiltFailNamingIt) {
  for (const Missing& m : kMissingParts) {
    SetUp();
    step_of(m.action, m.options);
    run::clear_step_error();
    EXPECT_EQ(dispatch(0), run::kFailure) << m.action;
    if (m.needs_desktop && !platform::input::available()) {
      EXPECT_FALSE(run::step_error().empty()) << m.action;
    } else {
      EXPECT_EQ(run::step_error(), m.error) << m.action;
    }
    TearDown();
  }
}

// A condition that cannot be tested is no false condition: the IF block is not skipped to its
// ELSE, the failure mode stops the run with its box.
TEST_F(NotYetTest, AnUntestableConditionGoesToTheFailureMode) {
  step_of("IF Pixel Equals");
  step_of("ELSE");
  add("Comment", 16, "else branch");
  step_of("END IF");
  add("Comment", 16, "after");
  engine::RunOutcome out = engine::run_steps(kSlot, 0);
  EXPECT_EQ(out.index, 0);
  EXPECT_EQ(step(2).run_count, 0);
  EXPECT_EQ(step(4).run_count, 0);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].text.find(std::string(kScreen)), std::string::npos) << boxes[0].text;
}

}  // namespace
