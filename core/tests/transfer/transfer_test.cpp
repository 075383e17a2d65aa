/*
 * Checks the small helpers the transfer code shares: the wording of sizes and slugs, paths
 * relative to HOME, scratch folders, moving entries, progress reports, and the messages and JSON
 * of refusals. Tests that need HOME or the disk run on the fixture, whose SetUp makes a fresh
 * folder and points HOME into it before the body starts. The others are plain tests; the
 * reporter's takes a manual clock, so its time limits are tested without waiting.
 */
#include "transfer/transfer.h"

#include <gtest/gtest.h>

#include "transfer_fixture.h"

namespace {

using namespace transfer;
using transfer_test::TransferTest;

TEST(TransferWords, SizeWords) {
  // Units step by 1000, and the unit and the number of decimals are picked before rounding. So
  // 999999 is 999.999 KB and reads 1000 KB, and 9999999 is just under ten and keeps its decimal as
  // 10.0 MB, while 10000000 reads 10 MB.
  std::pair<uint64_t, std::string_view> cases[] = {
      {0, "0 bytes"},       {999, "999 bytes"},  {1000, "1.0 KB"},       {999999, "1000 KB"},
      {9999999, "10.0 MB"}, {10000000, "10 MB"}, {1500000000, "1.5 GB"}, {25000000, "25 MB"},
  };
  for (auto [bytes, text] : cases) EXPECT_EQ(size_words(bytes), text) << bytes;
}

TEST(TransferWords, Slug) {
  // The cut to `most` comes before the last trim: "abc def" becomes "abc-def", four characters of
  // it are "abc-", and the dash at the end goes. The third argument of slug stands in when nothing
  // usable remains.
  struct Case {
    std::string_view text;
    size_t most;
    std::string_view want;
  } cases[] = {
      {"Ærø Straße", 60, "aero-strasse"},
      {"  --Hello, World!!  ", 60, "hello-world"},
      {"snake_case", 60, "snake_case"},
      {"ðþ÷", 60, "project"},
      {"abc def", 4, "abc"},
      {"", 60, "project"},
      {"Crème Brûlée", 60, "creme-brulee"},
  };
  for (const auto& c : cases) EXPECT_EQ(slug(c.text, c.most, "project"), c.want) << c.text;
}

TEST_F(TransferTest, TildeAndUntilde) {
  auto home = dir / "home";
  EXPECT_EQ(tilde(home), "~");
  EXPECT_EQ(tilde(home / "src/app"), "~/src/app");
  // "homework" begins with the letters of "home" but is another folder, so the match has to be by
  // path component.
  EXPECT_EQ(tilde(dir / "homework"), (dir / "homework").string());
  EXPECT_EQ(untilde("~"), home);
  EXPECT_EQ(untilde("~/x"), home / "x");
  EXPECT_EQ(untilde("~bob"), fs::path("~bob"));
  EXPECT_EQ(untilde(""), fs::path());
  // With no HOME to look up, a bare "~" gives an empty path, while "~/x" stays as it was written.
  const env::Fixed no_home;
  EXPECT_EQ(untilde("~", no_home), fs::path());
  EXPECT_EQ(untilde("~/x", no_home), fs::path("~/x"));
}

TEST_F(TransferTest, ScratchFoldersDifferAndGo) {
  // Declared outside the block so the path can still be checked after both Scratch objects are
  // destroyed. Their end removes the folders with their content but keeps the parent p/q.
  fs::path first;
  {
    auto a = Scratch::within(dir / "p/q", "send");
    auto b = Scratch::within(dir / "p/q", "send");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->path(), b->path());
    EXPECT_TRUE(a->path().filename().string().starts_with(".vorn-send-"));
    write(*a / "x/y.txt", "data");
    first = a->path();
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::is_empty(dir / "p/q"));
}

TEST_F(TransferTest, MoveIntoRenamesEveryEntry) {
  write(dir / "from/a", "1");
  write(dir / "from/sub/b", "2");
  fs::create_directories(dir / "into");
  ASSERT_TRUE(move_into(dir / "from", dir / "into"));
  EXPECT_EQ(slurp(dir / "into/sub/b"), "2");
  EXPECT_TRUE(fs::is_empty(dir / "from"));
  // The error names the source that couldn't be read, not the destination.
  auto missing = move_into(dir / "nowhere", dir / "into");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "io_failed");
  EXPECT_EQ(missing.error().path(), (dir / "nowhere").string());
}

TEST(TransferReporter, CancelAtStartAndThrottledReports) {
  std::vector<Progress> seen;
  clocks::Manual clock;
  bool go = true;
  // The comma records the report first and then returns `go`, so a report that cancels is still
  // seen.
  Reporter reporter([&](const Progress& p) { return seen.push_back(p), go; }, clock);
  ASSERT_TRUE(reporter.begin(Phase::sealing, 10 << 20));
  ASSERT_TRUE(reporter.add(1 << 20));
  EXPECT_EQ(seen.size(), 1u);  // under 4 MiB and no time passed
  // 1 MiB and 3 MiB add up to the 4 MiB that trigger a report before any time has passed.
  ASSERT_TRUE(reporter.add(3 << 20));
  EXPECT_EQ(seen.back(), (Progress{Phase::sealing, 4 << 20, 10 << 20}));
  ASSERT_TRUE(reporter.finish());
  EXPECT_EQ(seen.size(), 2u);  // everything was reported already
  clock.advance(std::chrono::seconds(2));
  ASSERT_TRUE(reporter.add(1));
  EXPECT_EQ(seen.size(), 3u);
  // The callback's false comes back as a refusal from the very call that reported.
  go = false;
  auto stopped = reporter.begin(Phase::opening, 0);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code(), "cancelled");
}

TEST(TransferRefused, MessagesAndJson) {
  auto big = Refused::too_big(1500000000, {{"node_stuff", 900}, {"src", 5}});
  EXPECT_EQ(big.message(), "That's 1.5 GB, more than the 1 GB a transfer can take.");
  EXPECT_EQ(big.to_json().dump(),
            R"({"code":"too_big","largest":[{"bytes":900,"path":"node_stuff"},{"bytes":5,"path":"src"}],)"
            R"("message":"That's 1.5 GB, more than the 1 GB a transfer can take.","size":1500000000})");
  // An empty detail leaves the "said" key out altogether.
  EXPECT_EQ(Refused::network("").to_json(),
            nlohmann::json({{"code", "network"},
                            {"message", "The transfer couldn't reach Vorn's service. Check your connection."}}));
  EXPECT_EQ(Refused::network("503").to_json()["said"], "503");
  EXPECT_EQ(Refused::git_failed("bad ref").message(), "git refused: bad ref");
  EXPECT_FALSE(Refused::git_failed("bad ref").to_json().contains("said"));
  auto io = Refused::io_failed("/p/a", "Permission denied");
  EXPECT_EQ(to_string(io), "io_failed: Vorn couldn't read or write /p/a: Permission denied");
  EXPECT_EQ(io.to_json(), nlohmann::json({{"code", "io_failed"},
                                          {"message", "Vorn couldn't read or write /p/a: Permission denied"},
                                          {"path", "/p/a"}}));
  EXPECT_EQ(to_string(Refused::of(Refused::Code::expired)),
            "expired: That transfer waited too long and was deleted. Send it again.");
  EXPECT_EQ(Refused::io("/x", std::make_error_code(std::errc::no_space_on_device)).code(), "no_space");
  EXPECT_EQ(to_json(Progress{Phase::uploading, 1, 2}).dump(),
            R"({"phase":"uploading","done_bytes":1,"total_bytes":2})");
}

}  // namespace
