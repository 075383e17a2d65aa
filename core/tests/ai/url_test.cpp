// The base-address rule and VORN_AI_URL.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ai/ai.h"

namespace {

// An absent value stands for a setting that isn't there. An absent url means the value is refused,
// which differs from falling back to the built-in address.
struct Case {
  std::optional<std::string_view> value;
  std::optional<std::string> url;  // "default": the built-in address
};

TEST(AiUrl, PicksAnAddressOnlyWhenItIsSafeToUse) {
  // Blank, slash-only and absent values are compared with this result, so it has to hold an
  // address first. If it were empty, those rows would also pass when the value was refused.
  const auto standard = ai::pick_url(std::nullopt);
  ASSERT_TRUE(standard && standard->starts_with("https://"));
  const Case cases[] = {
      {"https://ai.example.test/", "https://ai.example.test"},
      {"  https://ai.example.test/v2//  ", "https://ai.example.test/v2"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http://localhost:9/", "http://localhost:9"},
      {"http://[::1]:443", "http://[::1]:443"},
      {"http://127.0.0.1", std::nullopt},
      {"http://127.0.0.1:", std::nullopt},
      {"http://127.0.0.1.evil.test:80", std::nullopt},
      {"http://10.0.0.1:80", std::nullopt},
      {"ftp://ai.example.test", std::nullopt},
      {"", standard},
      {"  \t ", standard},
      {"///", standard},
      {std::nullopt, standard},
  };
  for (const auto& c : cases) EXPECT_EQ(ai::pick_url(c.value), c.url) << (c.value ? *c.value : "(none)");
}

TEST(AiUrl, IgnoresVornAiUrlUntilAllowed) {
  // In a fresh process: other tests allow it in this one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process hands the comparison back as its exit code: 0 when the address is still the
  // built-in one, 1 otherwise.
  EXPECT_EXIT({ std::exit(ai::service_url() == ai::pick_url(std::nullopt) ? 0 : 1); }, ::testing::ExitedWithCode(0),
              "");
}

TEST(AiUrl, FollowsVornAiUrlOnceAllowed) {
  const env::Fixed unusable{{"VORN_AI_URL", "http://10.0.0.1:80"}}, loopback{{"VORN_AI_URL", "http://127.0.0.1:4000/"}},
      unset;
  ai::use_env_url(unusable);
  EXPECT_EQ(ai::service_url(), std::nullopt) << "an unusable value means no service at all";
  ai::use_env_url(loopback);
  EXPECT_EQ(ai::service_url(), "http://127.0.0.1:4000");
  ai::use_env_url(unset);
  EXPECT_EQ(ai::service_url(), ai::pick_url(std::nullopt));
  // Called without an argument, this ends the use of the local environments above, so later tests
  // don't read from them.
  ai::use_env_url();
}

}  // namespace
