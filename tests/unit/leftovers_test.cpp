// The list of what this program would leave if it were killed, and the sweep of the lists that
// killed programs left.
#include "platform/leftovers.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fs.h"
#include "platform/process.h"

namespace {

// Above every process id the systems hand out: a program that no longer runs.
constexpr uint32_t kEnded = 2000000001;

std::string temp(const std::string& name) { return platform::fs::temp_folder() + name; }

std::string list_of(uint32_t id) { return temp("zelko-" + std::to_string(id) + ".left"); }

TEST(Leftovers, TheSweepRemovesWhatAnEndedProgramListedAndLeavesRunningOnesAlone) {
  const std::string stem = temp("zelko-leftovers.txt.~zk" + std::to_string(kEnded) + "-");
  const std::string listed = stem + "1", cut = stem + "2", mine = temp("zelko-leftovers-mine.txt~");
  // A file the list names that is not named as the program's temporaries is not removed.
  const std::string other = temp("zelko-leftovers-other.txt");
  for (const std::string& f : {listed, cut, mine, other}) ASSERT_TRUE(platform::fs::write_file(f, "x"));
  // The ended program was killed while it wrote its list: the last line is not whole.
  ASSERT_TRUE(platform::fs::write_file(list_of(kEnded),
                                       "zelko leftovers 1\nT " + listed + "\nT " + other + "\nT " + cut));
  platform::leftovers::note_temporary(mine);  // this program's own list, which must stay
  const std::string own_list = list_of(platform::process::current_process_id());
  ASSERT_TRUE(platform::fs::exists(own_list));

  platform::leftovers::Swept swept = platform::leftovers::sweep();
  EXPECT_GE(swept.lists, 1);
  EXPECT_GE(swept.temporaries, 1);
  EXPECT_FALSE(platform::fs::exists(listed));
  EXPECT_FALSE(platform::fs::exists(list_of(kEnded)));
  EXPECT_TRUE(platform::fs::exists(cut));
  EXPECT_TRUE(platform::fs::exists(other));
  EXPECT_TRUE(platform::fs::exists(mine));
  EXPECT_TRUE(platform::fs::exists(own_list));

  platform::leftovers::forget_temporary(mine);
  std::string text;
  ASSERT_TRUE(platform::fs::read_file(own_list, &text));
  EXPECT_EQ(text, "zelko leftovers 1\n");
  for (const std::string& f : {cut, mine, other}) platform::fs::remove_file(f);
}

TEST(Leftovers, TemporariesBesideAFileCarryTheProgramsIdAndDiffer) {
  const std::string target = temp("zelko-leftovers-target.txt");
  const std::string a = platform::leftovers::temporary_beside(target), b = platform::leftovers::temporary_beside(target);
  const std::string stem = target + ".~zk" + std::to_string(platform::process::current_process_id()) + "-";
  EXPECT_EQ(a.compare(0, stem.size(), stem), 0) << a;
  EXPECT_NE(a, b);
  platform::leftovers::forget_temporary(a);
  platform::leftovers::forget_temporary(b);
}

}  // namespace
