#include "common/profile.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(Profile, ValidNames) {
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
  setenv("VORN_PROFILE", "work", 1);
  EXPECT_EQ(profile::suffix(), "-work");
  setenv("VORN_PROFILE", "Work", 1);
  EXPECT_EQ(profile::suffix(), "");
  unsetenv("VORN_PROFILE");
  EXPECT_EQ(profile::suffix(), "");
}
