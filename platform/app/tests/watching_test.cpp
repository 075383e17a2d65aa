// The day's spend limit and agents editing the same files, over a scripted
// service.
#include "task_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

class VornAppWatching : public TaskCommands {};

// Leaving out "limit" is how this day says that no limit is set. The other figures are filler that
// the spend page needs to print.
Json spendToday(std::optional<std::uint64_t> limit) {
  Json today = {{"day", "2026-12-30"},
                {"agents", Json::array()},
                {"total",
                 {{"tokens", {{"input", 1}, {"output", 1}, {"cache_read", 0}, {"cache_write", 0}, {"total", 2}}},
                  {"unpriced", 0},
                  {"agents", 0}}},
                {"prices_as_of", "2026-12-01"}};
  if (limit) today["limit"] = {{"tokens", *limit}, {"share", 0.0}, {"level", "under"}};
  return today;
}

TEST_F(VornAppWatching, TheDaysSpendLimitIsSetFromTheOfferedValuesOrCleared) {
  service.answer("spend.limit", spendToday(50'000'000));
  type("spend limit 50M");
  EXPECT_TRUE(heard().starts_with("The daily limit is now 50M tokens.\n── Spend on 2026-12-30"));
  // The service kept 50M: the change asked for isn't said as made.
  type("spend limit 25000000");
  // An exact match works here because heard() hands over only what was said since it was last
  // read.
  EXPECT_EQ(heard(), "The daily limit wasn't changed: the service didn't take it.\n");
  // 7 is not on the offered list, so it is refused before the service hears of it. That is why
  // four typed changes leave only three calls below.
  type("spend limit 7");
  EXPECT_EQ(heard(), "The daily limits offered are 10M, 25M, 50M, 100M, 250M, 500M, 1B tokens.\n");
  service.answer("spend.limit", spendToday(std::nullopt));
  type("spend off");
  const auto off = heard();
  EXPECT_TRUE(off.starts_with("The daily limit is off.\n")) << off;
  EXPECT_NE(off.find("No daily limit.\n"), std::string::npos) << off;
  auto calls = service.calls("spend.limit");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Json{{"tokens", 50'000'000}}));
  EXPECT_EQ(calls[1], (Json{{"tokens", 25'000'000}}));
  // Clearing is sent as an explicit null, not as a missing "tokens" field.
  EXPECT_EQ(calls[2], (Json{{"tokens", nullptr}}));
}

TEST_F(VornAppWatching, AnAgentIsAskedToWaitWithThePreparedWordsAndAnOverlapCanBeHidden) {
  // The agents cover each answer of wait: w1 and w2 overlap, w3 is listed but overlaps nobody, and
  // w4 is not listed at all.
  Json list = inboxOf(Json::array({entry("w1", "working"), entry("w2", "working"), entry("w3", "working")}));
  // Only w2 has prepared words, so w2 is the one that can be asked and w1 is the one that goes on.
  list["overlaps"] = Json::array({{{"id", "o1"},
                                   {"agents", {"w1", "w2"}},
                                   {"files", Json::array({{{"name", "a.txt"}, {"path", "/p/a.txt"}}})},
                                   {"pending", Json::array()},
                                   {"wait", Json::array({{{"agent", "w2"}, {"words", "Please wait for w1."}}})}}});
  service.answer("inbox.list", list);
  poll();
  // Drops whatever the poll printed, so that the exact matches further down see only the answers
  // to their own commands.
  heard();
  service.answer("router.send", {{"outcome", "sent"}});
  type("wait w2");
  EXPECT_EQ(last(service.calls("router.send")),
            (Json{{"target", "w2"}, {"text", "Please wait for w1."}, {"confirm", false}}));
  EXPECT_EQ(last(announced), "Asked w2 to wait");
  type("wait w1");
  // This match also shows that the successful wait w2 printed nothing itself: its result came
  // through the announcement alone.
  EXPECT_EQ(heard(), "w1 isn't the one asked to wait here: wait w2 asks w2.\n");
  type("wait w3");
  EXPECT_EQ(heard(), "w3 isn't editing the same files as another agent now.\n");
  type("wait w4");
  EXPECT_EQ(heard(), "No agent “w4” is listed.\n");
  type("overlaps");
  EXPECT_NE(
      heard().find("1. w1 and w2 are both editing a.txt\n   /p/a.txt\n   w1: Same file as w2 · w2 is editing a.txt "
                   "too\n"),
      std::string::npos);
  type("hide 1");
  EXPECT_EQ(heard(), "Hid: w1 and w2 are both editing a.txt.\n");
  // The scripted inbox still holds o1, so the empty answer comes from the hiding and not from a
  // changed list.
  type("overlaps");
  EXPECT_EQ(heard(), "No two agents are editing the same files.\n");
}

}  // namespace
}  // namespace VornKitTest
