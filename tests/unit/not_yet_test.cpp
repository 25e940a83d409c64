// Every action whose work is not part of the program yet fails with a step error that says
// so, and the failure mode applies: a script can tell a missing feature from a working one.
// As a family lands, its lines go from these lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dispatch.h"
#include "engine/step_loop.h"
#include "platform/input.h"
#include "platform/screen.h"
#include "run/run.h"
#include "script/catalogue.h"
#include "vars_fixture.h"

namespace {

const std::vector<const char*> kNotYet = {
    // Every action of the catalogue is built.
};

// Steps that reach a part of the program that is not built yet: the reason names the part.
struct Missing {
  const char* action;
  const char* options;
  const char* error;
  bool needs_desktop;  // without a desktop the step fails earlier, for that reason
};
const std::vector<Missing> kMissingParts = {
    // Every part a step needs is built.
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
  // Every condition is built; a pixel cannot be read where there is no screen.
  if (platform::screen::screen_size().width > 0) GTEST_SKIP() << "this system has a screen";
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
  EXPECT_NE(boxes[0].text.find("Reading the screen is not available on this platform"), std::string::npos)
      << boxes[0].text;
}

}  // namespace
