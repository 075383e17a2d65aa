/*
 * Checks how environment variables are looked up and turned into folders and a search path. Most
 * tests use env::Fixed, a set of variables given in the test, so that the machine's own settings
 * don't matter. Those that read env::process() compare it with getenv() or with a copy of itself,
 * and change nothing in it.
 */
#include "base/env/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(Env, FoldersFollowTheXdgVariablesThenHome) {
  // One set of variables and the three folders expected from it. With XDG_CONFIG_HOME alone,
  // config is known but data isn't, as there is no home to fall back on.
  struct Case {
    env::Fixed given;
    std::optional<std::filesystem::path> home, config, data;
  };
  const Case cases[] = {
      {{{"HOME", "/h"}}, "/h", "/h/.config", "/h/.local/share"},
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d"}}, "/h", "/c", "/d"},
      // An empty variable counts as unset.
      {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""}}, "/h", "/h/.config", "/h/.local/share"},
      {{{"HOME", ""}}, std::nullopt, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt, std::nullopt},
      {{{"XDG_CONFIG_HOME", "/c"}}, std::nullopt, "/c", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.given.home(), c.home);
    EXPECT_EQ(c.given.config_home(), c.config);
    EXPECT_EQ(c.given.data_home(), c.data);
  }
}

TEST(Env, SearchPathKeepsOrderAndDropsEmptyEntries) {
  // The second row has empty entries at the start, middle and end. An empty PATH and an unset one
  // both give no folders.
  const std::pair<std::optional<std::string>, Paths> cases[] = {
      {"/a:/b", {"/a", "/b"}},
      {":/a::/b:", {"/a", "/b"}},
      {"", {}},
      {std::nullopt, {}},
  };
  for (const auto& [path, folders] : cases) {
    env::Fixed given;
    // Leaves PATH out altogether for the last row, rather than setting it empty.
    if (path) given.set("PATH", *path);
    EXPECT_EQ(given.search_path(), folders) << path.value_or("(unset)");
  }
}

TEST(Env, GetTellsEmptyFromUnsetAndValueDoesNot) {
  env::Fixed given{{"EMPTY", ""}, {"SET", "x"}};
  EXPECT_EQ(given.get("EMPTY"), "");
  EXPECT_EQ(given.value("EMPTY"), std::nullopt);
  EXPECT_EQ(given.get("UNSET"), std::nullopt);
  EXPECT_EQ(given.value("SET"), "x");
  given.set("SET", "y").unset("EMPTY");
  EXPECT_EQ(given.get("SET"), "y");
  EXPECT_EQ(given.get("EMPTY"), std::nullopt);
}

TEST(Env, ProcessReadsTheProcessEnvironment) {
  // Read only: a variable every test run has, never set here.
  const char* path = std::getenv("PATH");
  // Holds even where PATH is unset: both sides are then none.
  EXPECT_EQ(env::process().get("PATH"), path ? std::optional<std::string>(path) : std::nullopt);
}

TEST(Env, AllListsEveryVariableAndACopyChangesOnlyItself) {
  env::Fixed given{{"B", "2"}, {"A", "1=one"}, {"EMPTY", ""}};
  using All = std::vector<std::pair<std::string, std::string>>;
  // The list comes sorted by name, though B was given first, and a "=" within a value stays. The
  // extra parentheses keep the macro from splitting at the commas.
  EXPECT_EQ(given.all(), (All{{"A", "1=one"}, {"B", "2"}, {"EMPTY", ""}}));
  env::Fixed copy(given);
  copy.set("B", "3").unset("A");
  EXPECT_EQ(copy.all(), (All{{"B", "3"}, {"EMPTY", ""}}));
  EXPECT_EQ(given.get("B"), "2");
  // The process's own, copied, answers as the process does.
  env::Fixed ours(env::process());
  EXPECT_EQ(ours.get("PATH"), env::process().get("PATH"));
  EXPECT_FALSE(ours.all().empty());
  // Goes through the whole copy, so a name or value split wrongly would show.
  for (const auto& [name, value] : ours.all()) EXPECT_EQ(env::process().get(name), value) << name;
}

}  // namespace
