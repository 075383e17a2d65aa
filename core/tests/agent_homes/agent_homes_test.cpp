/*
 * Runs a table of made-up environments through both lookups and compares the paths they give, or
 * that they give none.
 */
#include "agent_homes/agent_homes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(AgentHomes, HomeAndGrokHomeFromTheEnvironment) {
  // HOME wins over USERPROFILE. GROK_HOME needs neither, so a Grok folder can be found where no
  // home is.
  struct Case {
    env::Fixed given;
    std::optional<std::string> home;
    std::optional<std::string> grok;
  };
  const Case cases[] = {
      {{{"HOME", "/h"}, {"USERPROFILE", "/u"}}, "/h", "/h/.grok"},
      {{{"USERPROFILE", "/u"}}, "/u", "/u/.grok"},
      {{{"HOME", "/h"}, {"GROK_HOME", "/g"}}, "/h", "/g"},
      {{{"HOME", "/h"}, {"GROK_HOME", ""}}, "/h", "/h/.grok"},  // empty is unset
      {{{"GROK_HOME", "/g"}}, std::nullopt, "/g"},
      {{}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto home = agent_homes::home(c.given);
    const auto grok = agent_homes::grok(c.given);
    EXPECT_EQ(home ? std::optional(home->string()) : std::nullopt, c.home);
    EXPECT_EQ(grok ? std::optional(grok->string()) : std::nullopt, c.grok);
  }
}

}  // namespace
