// The names new agents get: a text folded into the name rules, and the
// first numbered form that is free.
#include <gtest/gtest.h>

#include "launching_names/launching_names.h"

namespace {

TEST(LaunchingNames, FoldedAndNumbered) {
  const std::string base(32, 'b');
  EXPECT_EQ(launching::names::free_name(base, [&](const std::string& n) { return n == base; }),
            std::string(30, 'b') + "-2");
  EXPECT_EQ(launching::names::sanitize_name("My Project (beta)!"), "my-project-beta");
  EXPECT_EQ(launching::names::sanitize_name("2024 plans"), "plans");
  EXPECT_EQ(launching::names::sanitize_name("!!!"), "");
}

}  // namespace
