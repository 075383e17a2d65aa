/*
 * Checks which profile names are accepted, and that the suffix taken from the environment is empty
 * when the name is missing or invalid.
 */
#include "common/profile.h"

#include <gtest/gtest.h>

TEST(Profile, ValidNames) {
  // Sixteen characters still pass and seventeen don't.
  struct Case {
    const char* value;
    bool ok;
  } cases[] = {
      {"work", true},  {"a1", true},    {"0123456789abcdef", true},   {"", false}, {"Work", false},
      {"my_p", false}, {"my-p", false}, {"0123456789abcdefg", false},
  };
  for (const auto& c : cases) EXPECT_EQ(profile::valid(c.value).has_value(), c.ok) << c.value;
}

TEST(Profile, SuffixFollowsEnvironment) {
  EXPECT_EQ(profile::suffix(env::Fixed{{"VORN_PROFILE", "work"}}), "-work");
  EXPECT_EQ(profile::suffix(env::Fixed{{"VORN_PROFILE", "Work"}}), "");
  EXPECT_EQ(profile::suffix(env::Fixed{}), "");
}
