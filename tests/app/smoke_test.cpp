/*
 * Checks that a fresh TestRun holds no labels and uses tabs.
 */
#include <gtest/gtest.h>

#include "test_support.h"

TEST(Smoke, RunStateStartsEmpty) {
  TestRun t;
  EXPECT_EQ(t.run.labels.count(), 0);
  EXPECT_TRUE(t.run.settings.useTabs);
}
