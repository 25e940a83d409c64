#include <gtest/gtest.h>

#include "script/catalogue.h"

TEST(Catalogue, CountsMatchTheActionList) {
  size_t output = 0, no_fail = 0;
  for (size_t i = 0; i < catalogue::kActionCount; ++i) {
    output += catalogue::kActions[i].has_output;
    no_fail += !catalogue::kActions[i].has_failure_mode;
  }
  EXPECT_EQ(catalogue::kActionCount, 217u);
  EXPECT_EQ(output, 86u);
  EXPECT_EQ(no_fail, 54u);
}
