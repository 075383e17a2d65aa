#include "providers/providers.h"

#include <gtest/gtest.h>

#include "support/panex_fake.h"

namespace {

using namespace std::chrono_literals;
using providers::Provider;

// A program in the test's PATH folder that prints `out` (and whatever else
// the shell line does).
void tool(const std::filesystem::path& bin, const std::string& name, const std::string& line) {
  panex_test::write_file(bin / name, "#!/bin/sh\n" + line + "\n", true);
}

// Sign-in has three states: true, false, and no value when the answer can't be understood. Fields
// of the wrong type, such as "yes" for loggedIn or 7 for the plan, read as no value. A codex that
// succeeds but prints nothing counts as signed out.
TEST(Providers, ReadsEachInstalledTool) {
  struct Case {
    const char* claude;  // shell line of `claude auth status`, or none
    const char* codex;   // shell line of `codex login status`, or none
    std::vector<Provider> list;
  } cases[] = {
      {nullptr, nullptr, {}},
      {R"(echo '{"loggedIn":false}')", nullptr, {{"claude", "Claude", false, std::nullopt}}},
      {R"(echo '{"loggedIn":true,"subscriptionType":"basic"}')", nullptr, {{"claude", "Claude", true, "basic"}}},
      {"echo 'Logged in? who knows'", nullptr, {{"claude", "Claude", std::nullopt, std::nullopt}}},
      {nullptr, "echo 'Not logged in' >&2; exit 1", {{"codex", "Codex", false, std::nullopt}}},
      {R"(echo '{"loggedIn":"yes","subscriptionType":7}')",
       "echo 'Logged in using ChatGPT'",
       {{"claude", "Claude", std::nullopt, std::nullopt}, {"codex", "Codex", true, std::nullopt}}},
      {nullptr, "true", {{"codex", "Codex", false, std::nullopt}}},
  };
  for (const auto& c : cases) {
    panex_test::TempHome home(std::filesystem::path("/nonexistent"));
    auto bin = home.dir() / ".local/bin";
    // The script exits with 9 unless its arguments are exactly these, so a wrong call can't pass
    // as a reading.
    if (c.claude) tool(bin, "claude", std::string("[ \"$*\" = 'auth status' ] || exit 9; ") + c.claude);
    if (c.codex) tool(bin, "codex", std::string("[ \"$*\" = 'login status' ] || exit 9; ") + c.codex);
    EXPECT_EQ(providers::read_all(), c.list) << (c.claude ? c.claude : "-") << " / " << (c.codex ? c.codex : "-");
  }
}

TEST(Providers, FindLooksOnThePathFirst) {
  panex_test::TempHome home;
  auto first = home.dir() / "first", second = home.dir() / "second";
  tool(second, "claude", "true");
  std::filesystem::create_directories(first / "claude");  // a folder is no program
  // The search must get past the folder named claude and the empty entry between the colons to
  // reach the second folder.
  const env::Fixed given{{"HOME", home.dir().string()}, {"PATH", first.string() + "::" + second.string()}};
  EXPECT_EQ(providers::find("claude", given), second / "claude");
  tool(home.dir() / ".local/bin", "codex", "true");
  // .local/bin is not on the given PATH; the tool is found there through HOME.
  EXPECT_EQ(providers::find("codex", given), home.dir() / ".local/bin/codex");
  EXPECT_EQ(providers::find("no-such-tool", given), std::nullopt);
}

TEST(Providers, RunGivesBothOutputsOrNothing) {
  panex_test::TempHome home;
  auto bin = home.dir() / "bin";
  tool(bin, "talks", "echo \"out $1 $2\"; echo err >&2; exit 4");
  tool(bin, "hangs", "exec sleep 30");
  // Standard output comes first, then standard error, and the exit code 4 does not turn the result
  // into nothing.
  EXPECT_EQ(providers::run(bin / "talks", "a", "b"), "out a b\nerr\n");
  EXPECT_EQ(providers::run(bin / "hangs", "a", "b", 30ms), std::nullopt);
  EXPECT_EQ(providers::run(bin / "missing", "a", "b"), std::nullopt);
}

TEST(Providers, CacheRefreshesOneAtATime) {
  clocks::Manual clock;
  int reads = 0;
  std::vector<std::function<void()>> jobs;
  providers::Cache cache(
      [&] {
        // The first read reports signed in and later ones signed out, so the value shows which
        // read a status came from.
        return std::vector<Provider>{{"codex", "Codex", ++reads == 1, std::nullopt}};
      },
      clock, [&](std::function<void()> job) { jobs.push_back(std::move(job)); });
  EXPECT_TRUE(cache.status().empty());
  EXPECT_TRUE(cache.status().empty());
  // Two calls before the job has run queue a single refresh, and both return the empty list at
  // once.
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0]();
  auto first = std::vector<Provider>{{"codex", "Codex", true, std::nullopt}};
  EXPECT_EQ(cache.status(), first);

  clock.advance(119s);
  EXPECT_EQ(cache.status(), first);
  EXPECT_EQ(jobs.size(), 1u);

  clock.advance(2s);
  // 121 seconds after the first read the list is stale. The old value is still returned while one
  // new job is queued; the second call adds none. At 119 seconds nothing was queued.
  EXPECT_EQ(cache.status(), first);
  EXPECT_EQ(cache.status(), first);
  ASSERT_EQ(jobs.size(), 2u);
  jobs[1]();
  EXPECT_EQ(cache.status(), (std::vector<Provider>{{"codex", "Codex", false, std::nullopt}}));
  EXPECT_EQ(reads, 2);
}

TEST(Providers, Wire) {
  EXPECT_EQ(providers::to_json({"claude", "Claude", true, "max"}).dump(),
            R"({"kind":"claude","name":"Claude","plan":"max","signed_in":true})");
  // Missing values are written as null, so both keys stay in the object.
  EXPECT_EQ(providers::to_json({"codex", "Codex", std::nullopt, std::nullopt}).dump(),
            R"({"kind":"codex","name":"Codex","plan":null,"signed_in":null})");
}

}  // namespace
