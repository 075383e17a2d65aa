/*
 * Covers the daily token warnings, first `SpendWatch` alone and then the model that uses it. The
 * watch answers two questions: whether it's time to read again, and whether the level in a reply
 * is one not yet warned of today. After a warning `told` must record it, in a list kept in the
 * preferences, or the same level would warn again. The model joins these: a poll reads when the
 * watch is due, and a new level is announced and, if a notifier is set and quiet hours allow, sent
 * to it.
 */
#include "model_world.h"

#include "language_bundle.h"
#include "vornkit/attention/spend_watch.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using Level = VornShared::SpendLimit::Level;
using VornKit::SpendWatch;

// The level is whatever the test passes and isn't worked out from the numbers: "over" still comes
// with 850,000 of 1,000,000 used. The `limit` object is left out when there's no level, which
// stands for a day without a limit.
Json today(const std::string& day, std::optional<std::string> level, std::uint64_t used = 850'000) {
  Json tokens = {{"input", used}, {"output", 0}, {"cache_read", 0}, {"cache_write", 0}, {"total", used}};
  Json reply = {{"day", day},
                {"agents", Json::array({{{"target", "w1"},
                                         {"kind", "claude"},
                                         {"state", "tokens"},
                                         {"tokens", tokens},
                                         {"models", Json::array()},
                                         {"unpriced_models", Json::array()},
                                         {"ended", false}}})},
                {"total", {{"tokens", tokens}, {"unpriced", 0}, {"agents", 1}}},
                {"prices_as_of", "2026-01-01"}};
  if (level) reply["limit"] = {{"tokens", 1'000'000}, {"share", 0.85}, {"level", *level}};
  return reply;
}

// Throws on a reply that doesn't decode, so a mistake in the test data shows up with its reason
// instead of as a wrong level.
VornShared::SpendToday decodedToday(const Json& reply) {
  auto got = VornShared::decode<VornShared::SpendToday>(reply);
  if (!got) throw std::runtime_error(got.error().description());
  return *got;
}

class SpendWatchTest : public ::testing::Test {
 protected:
  // The order of these members matters: the preferences need the folder's path and the watch needs
  // the preferences, and members are built in the order they're declared.
  VornSharedTest::TempFolder folder;
  VornShared::UserDefaults defaults{folder.path(), "vorn"};
  SpendWatch watch{defaults};
};

TEST_F(SpendWatchTest, DueAtMostEveryThirtySecondsOfTheMonotonicClock) {
  VornKit::Instant start{std::chrono::hours(5)};
  struct Row {
    double at;
    // A true answer also records the time, so asking changes the watch, while a false one leaves
    // it alone. After the read at 30, the earlier moment 10 is refused, 59.9 is 29.9 seconds on
    // and refused too, and 60 is due.
    bool due;
  } rows[] = {{0, true}, {29.9, false}, {30, true}, {10, false}, {59.9, false}, {60, true}, {200, true}};
  for (auto [at, due] : rows) EXPECT_EQ(watch.due(start + VornKit::seconds(at)), due) << at;
  EXPECT_EQ(watch.readAt, start + VornKit::seconds(200));
  // Makes the next question come out true, here one second after the last read.
  watch.soon();
  EXPECT_TRUE(watch.due(start + VornKit::seconds(201)));
}

TEST_F(SpendWatchTest, NewlyAndToldOncePerLevelAndDay) {
  struct Step {
    std::string day;
    std::optional<std::string> level;
    std::optional<Level> warn;
  } steps[] = {
      {"2026-03-02", std::nullopt, std::nullopt}, {"2026-03-02", "under", std::nullopt},
      {"2026-03-02", "near", Level::near},        {"2026-03-02", "near", std::nullopt},
      {"2026-03-02", "over", Level::over},        {"2026-03-02", "over", std::nullopt},
      {"2026-03-02", "near", std::nullopt},  // the limit was raised after "over"
      {"2026-03-03", "over", Level::over},        {"2026-03-03", "near", std::nullopt},
  };
  // `told` is called just when `newly` gave a level, as the model has to do. After "over" a fall
  // back to "near" stays silent for that day, and the new day starts afresh with "over".
  for (const auto& step : steps) {
    auto level = watch.newly(decodedToday(today(step.day, step.level)));
    EXPECT_EQ(level, step.warn) << step.day << " " << step.level.value_or("none");
    if (level) watch.told(*level, step.day);
  }
  // Each item is the day and the level in one text. The items of the day before are gone, so the
  // list doesn't grow from day to day.
  EXPECT_EQ(defaults.object("spend.told"), Json({"2026-03-03 over"})) << "a new day replaces the list";
}

TEST_F(SpendWatchTest, AToldListThatIsNotAListOfTextsReadsAsEmpty) {
  (void)defaults.set("spend.told", Json{{"2026-03-02 near", true}});
  // An object in place of a list counts as nothing told, so the warning comes, even though the key
  // looks like a told item.
  EXPECT_EQ(watch.newly(decodedToday(today("2026-03-02", "near"))), Level::near);
  (void)defaults.set("spend.told", Json::array({1, "2026-03-02 near"}));
  // Inside a list, an item that isn't a text is passed over, and the text next to it still counts
  // as told.
  EXPECT_EQ(watch.newly(decodedToday(today("2026-03-02", "near"))), std::nullopt);
}

class SpendModelTest : public ::testing::Test, public ModelWorld {
 protected:
  // Set before each test body runs. The model holds the notifier weakly, so the `sink` member has
  // to outlive the polls.
  SpendModelTest() { model->attentionModel().notifier.set(sink); }
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  VornSharedTest::LanguageBundle english = VornSharedTest::LanguageBundle::english();
};

TEST_F(SpendModelTest, PollsReadSpendAtMostEveryThirtySeconds) {
  service.answer("spend.today", today("2026-03-02", "under"));
  poll();
  EXPECT_EQ(service.calls("spend.today"), (std::vector<Json>{Json::object()}));
  ASSERT_TRUE(model->attentionModel().spend.get());
  EXPECT_EQ(model->attentionModel().spend.get()->day, "2026-03-02");
  // 29 seconds and then 1 more, to meet the 30 second limit exactly through the model's clock.
  wait(29);
  poll();
  EXPECT_EQ(service.calls("spend.today").size(), 1u);
  wait(1);
  poll();
  EXPECT_EQ(service.calls("spend.today").size(), 2u);

  // A direct read doesn't ask the watch whether it's due. The reply is handled on the main queue,
  // so it has to be drained before the result can be checked.
  model->attentionModel().readSpend();
  main.drain();
  EXPECT_EQ(service.calls("spend.today").size(), 3u);
  poll();
  EXPECT_EQ(service.calls("spend.today").size(), 3u) << "a direct read leaves the watch's time alone";
  // `get` gives a copy, so the changed watch has to be set back for the model to see it.
  auto watch = model->attentionModel().spendWatch.get();
  watch.soon();
  model->attentionModel().spendWatch.set(watch);
  poll();
  EXPECT_EQ(service.calls("spend.today").size(), 4u);

  // A reply without its entries makes the inbox read fail. The minute's wait makes spending due,
  // so the unchanged count can't be put down to the timer.
  service.answer("inbox.list", Json{{"waiting", 0}});
  wait(60);
  poll();
  EXPECT_EQ(service.calls("spend.today").size(), 4u) << "a poll whose inbox read failed stops before the step";
}

TEST_F(SpendModelTest, AFailedOrUndecodableReadKeepsTheLastSpend) {
  service.answer("spend.today", today("2026-03-02", std::nullopt));
  model->attentionModel().readSpend();
  main.drain();
  auto kept = model->attentionModel().spend.get();
  ASSERT_TRUE(kept);
  // Two kinds of failure follow each other: a refusal, then a reply that lacks a required key. The
  // second has a later day, so taking it by mistake would show in the comparison.
  service.refuse("spend.today", "internal", "no");
  model->attentionModel().readSpend();
  main.drain();
  auto reply = today("2026-03-03", std::nullopt);
  reply.erase("prices_as_of");
  service.answer("spend.today", reply);
  model->attentionModel().readSpend();
  main.drain();
  EXPECT_EQ(model->attentionModel().spend.get(), kept);
  EXPECT_TRUE(announced.empty());
}

TEST_F(SpendModelTest, OneWarningPerLevelAndDayWithItsIdentifier) {
  struct Step {
    std::string day, level;
  } steps[] = {{"2026-03-02", "near"}, {"2026-03-02", "near"}, {"2026-03-02", "over"},
               {"2026-03-02", "over"}, {"2026-03-02", "near"}, {"2026-03-03", "over"}};
  // Six reads give three warnings: the repeats and the fall back to "near" are silent, and "over"
  // counts anew on the second day.
  for (const auto& step : steps) {
    service.answer("spend.today", today(step.day, step.level));
    model->attentionModel().readSpend();
    main.drain();
  }
  std::vector<std::string> ids;
  for (const auto& told : sink->told) ids.push_back(told.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"spend-2026-03-02-near", "spend-2026-03-02-over", "spend-2026-03-03-over"}));
  // The title goes with the level and says 80%, although the reply's share is 0.85; the real
  // amounts are in the body.
  EXPECT_EQ(sink->told.at(0).title, "80% of today's token limit");
  EXPECT_EQ(sink->told.at(0).body, "Your agents have used 850K of 1M tokens today. Nothing has been paused.");
  EXPECT_EQ(sink->told.at(0).agent, std::nullopt);
  EXPECT_EQ(sink->told.at(1).title, "Today's token limit reached");
  EXPECT_EQ(announced, (std::vector<std::string>{"80% of today's token limit", "Today's token limit reached",
                                                 "Today's token limit reached"}));
  EXPECT_EQ(defaults().object("spend.told"), Json({"2026-03-03 over"})) << "kept in the model's own preferences";
}

TEST_F(SpendModelTest, SettingTheLimitSendsItAndWarnsFromItsReply) {
  // The reply to setting a limit has the same shape as the daily one and is treated alike: it
  // replaces the stored spending and can warn at once.
  service.answer("spend.limit", today("2026-03-02", "over"));
  model->attentionModel().setSpendLimit(500'000);
  main.drain();
  // Removing the limit is sent as an explicit null. Its reply says "over" again for the same day,
  // which adds no second warning.
  model->attentionModel().setSpendLimit(std::nullopt);
  main.drain();
  EXPECT_EQ(service.calls("spend.limit"), (std::vector<Json>{{{"tokens", 500'000}}, {{"tokens", nullptr}}}));
  EXPECT_EQ(sink->told.size(), 1u) << "over was told once today";
  ASSERT_TRUE(model->attentionModel().spend.get());
  EXPECT_EQ(model->attentionModel().spend.get()->limit->level, Level::over);
  // Spending is matched to an entry by its target; w1 is the one agent in the reply, so w2 finds
  // nothing.
  EXPECT_EQ(model->attentionModel().spendFor(decoded(entry("w1")))->target, "w1");
  EXPECT_FALSE(model->attentionModel().spendFor(decoded(entry("w2"))));
}

TEST_F(SpendModelTest, QuietHoursHoldTheNotificationBackButTheWarningCountsAsTold) {
  auto store = defaults();
  auto minute = VornKit::QuietHours::minutes(clock->wall(), VornKit::Calendar("UTC"));
  // An hour of quiet starting at the current minute in UTC. The last flag lets approvals through,
  // and the spending notification is held back even so.
  ASSERT_TRUE(VornKit::QuietHours(true, minute, minute + 60, true).save(store));
  service.answer("spend.today", today("2026-03-02", "over"));
  model->attentionModel().readSpend();
  main.drain();
  EXPECT_TRUE(sink->told.empty());
  EXPECT_EQ(announced, (std::vector<std::string>{"Today's token limit reached"}));
  ASSERT_TRUE(VornKit::QuietHours::off.save(store));
  model->attentionModel().readSpend();
  main.drain();
  EXPECT_TRUE(sink->told.empty()) << "told already, even though no notification went";
  EXPECT_EQ(announced.size(), 1u);
}

TEST_F(SpendModelTest, WithoutANotifierTheWarningIsOnlyAnnounced) {
  // An empty weak pointer stands for a notifier that is gone. The announcement takes a separate
  // path and still comes.
  model->attentionModel().notifier.set(std::weak_ptr<VornKit::Notifying>{});
  service.answer("spend.today", today("2026-03-02", "near"));
  model->attentionModel().readSpend();
  main.drain();
  EXPECT_TRUE(sink->told.empty());
  EXPECT_EQ(announced, (std::vector<std::string>{"80% of today's token limit"}));
}

}  // namespace
}  // namespace VornKitTest
