/*
 * Polls a whole model against a scripted service and records what reaches the notifier after each
 * inbox read. A step reads the threshold when its turn comes, runs the plan over the entries and
 * hands the result to the sink, and it passes on talk changes and marks them at the service. The
 * sink has to be set as the notifier before the first poll, or the step is skipped. Quiet hours
 * are taken from the model's stored preferences.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::Notice;
using VornKit::NoticeStep;

class NotifyAfterPollTest : public ::testing::Test, public ModelWorld {
 protected:
  NotifyAfterPollTest() {
    service.answer("settings.get", settings(30));
    service.answer("talk.told_changes", nullptr);
  }
  // A complete settings reply, since one that lacks a required key is rejected as a whole. A null
  // threshold stands for "never".
  static Json settings(Json threshold) {
    return Json{
        {"threshold_secs", threshold}, {"never_send_to_model", false}, {"provider_key_set", false}, {"model", "m"},
        {"model_is_default", true},    {"models", Json::array({"m"})}, {"configured", true}};
  }
  // Waits 60 seconds, twice the default threshold of 30, so it's due on the first pass.
  static Json due(const std::string& pane) {
    Json e = asking(pane);
    e["waited_ms"] = 60000;
    return e;
  }
  void withTalk(const Json& entries, const Json& changes) {
    Json list = inboxOf(entries);
    list["talk_changes"] = changes;
    service.answer("inbox.list", list);
    poll();
  }
  // Quiet from 00:00 to 23:59 of every day, the model's calendar being UTC.
  void quietAllDay(bool approvalsThrough) {
    // Writing to the preferences is enough: the next poll goes by the new hours without the model
    // being told.
    auto store = defaults();
    ASSERT_TRUE(VornKit::QuietHours(true, 0, 1439, approvalsThrough).save(store));
  }
  // Keeps the notices and drops removals, so an empty result doesn't mean the pass itself was
  // empty.
  static std::vector<std::string> posted(const std::vector<NoticeStep>& steps) {
    std::vector<std::string> out;
    for (const auto& step : steps)
      if (const auto* notice = std::get_if<Notice>(&step.step)) out.push_back(notice->agent);
    return out;
  }
  // The notifier is held weakly by the model, so this pointer is what keeps the sink alive during
  // the test.
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(NotifyAfterPollTest, WithoutASinkNothingHappens) {
  list(Json::array({due("a")}));
  EXPECT_TRUE(service.calls("settings.get").empty());
  EXPECT_EQ(model->attentionModel().polls.get(), 0);
}

TEST_F(NotifyAfterPollTest, TheThresholdIsReadOnTheFirstAndEveryTenthStep) {
  model->attentionModel().notifier.set(sink);
  list(Json::array({due("a")}));
  EXPECT_EQ(service.calls("settings.get").size(), 1u);
  ASSERT_EQ(sink->passes.size(), 1u);
  EXPECT_EQ(posted(sink->passes[0]), std::vector<std::string>{"yours:a"});
  // `list` was step 1 and these are steps 2 to 10, none of which reads. Reads fall on steps 1, 11
  // and 21.
  for (int i = 0; i < 9; ++i) poll();
  EXPECT_EQ(service.calls("settings.get").size(), 1u);
  poll();
  EXPECT_EQ(service.calls("settings.get").size(), 2u) << "the eleventh step reads again";
  EXPECT_EQ(sink->passes.size(), 11u) << "every step hands its steps over, empty ones too";
  // Asks for a fresh read on the next step, out of turn; step 12 wouldn't read otherwise.
  model->attentionModel().thresholdChanged();
  poll();
  EXPECT_EQ(service.calls("settings.get").size(), 3u);
}

TEST_F(NotifyAfterPollTest, NeverAndNotReadYet) {
  model->attentionModel().notifier.set(sink);
  // A refused read leaves the threshold unknown, and then no pass is handed over at all. That
  // differs from "never" below, where a pass arrives and is empty.
  service.refuse("settings.get", "boom", "No.");
  list(Json::array({due("a")}));
  EXPECT_TRUE(sink->passes.empty()) << "the threshold was never read";
  service.answer("settings.get", settings(nullptr));
  model->attentionModel().thresholdChanged();
  poll();
  ASSERT_EQ(sink->passes.size(), 1u);
  EXPECT_TRUE(sink->passes[0].empty()) << "never: nothing posted";
  // The outer optional says the threshold was read, the inner that there is one. `std::in_place`
  // is needed because a bare `nullopt` would empty the outer one.
  EXPECT_EQ(model->attentionModel().threshold.get(),
            std::optional<std::optional<std::uint64_t>>(std::in_place, std::nullopt));
}

TEST_F(NotifyAfterPollTest, ASettingsReplyMissingARequiredKeyKeepsTheThresholdAndIsLoggedOnce) {
  model->attentionModel().notifier.set(sink);
  list(Json::array({due("a")}));
  // Carries a new threshold of 5, so keeping 30 shows that nothing is taken from a reply that
  // fails to decode.
  Json broken = settings(5);
  broken.erase("models");
  service.answer("settings.get", broken);
  testing::internal::CaptureStderr();
  // These are steps 2 to 21, so the broken reply is read twice, on 11 and 21, and still gives a
  // single log line.
  for (int i = 0; i < 20; ++i) poll();
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(service.calls("settings.get").size(), 3u);
  EXPECT_EQ(model->attentionModel().threshold.get(), std::optional<std::optional<std::uint64_t>>(30));
  EXPECT_EQ(logged,
            "VornKit: the notification threshold stays as it was: Vorn's service sent something unexpected: "
            "settings.get: models is missing\n");
}

TEST_F(NotifyAfterPollTest, ThePracticeEntryNeverReachesThePlan) {
  model->attentionModel().notifier.set(sink);
  // Due like the listed one, so it would be posted if it got as far as the plan.
  model->inboxModel().practice.set(decoded(due("practice")));
  list(Json::array({due("a")}));
  ASSERT_EQ(sink->passes.size(), 1u);
  EXPECT_EQ(posted(sink->passes[0]), std::vector<std::string>{"yours:a"});
}

TEST_F(NotifyAfterPollTest, TalkChangesAreToldOnceAndMarkedAtTheService) {
  model->attentionModel().notifier.set(sink);
  Json changes = Json::array({{{"thread", "t1"}, {"line", "Bob asked Ann"}, {"changes", "2 files changed"}},
                              {{"thread", "t2"}, {"line", "Cy asked Dee"}}});
  withTalk(Json::array(), changes);
  // The service repeats the same changes, as it might before the marking takes effect; neither the
  // sink nor the service hears of them twice.
  withTalk(Json::array(), changes);
  EXPECT_EQ(sink->told, (std::vector<RecordingSink::Told>{
                            {"A question led to changes", "Bob asked Ann. 2 files changed", "talk.t1", std::nullopt},
                            {"A question led to changes", "Cy asked Dee", "talk.t2", std::nullopt}}));
  EXPECT_EQ(service.calls("talk.told_changes"), (std::vector<Json>{{{"thread", "t1"}}, {{"thread", "t2"}}}));
}

TEST_F(NotifyAfterPollTest, QuietHoursDropTalkChangesAndHoldNoticesUnlessApprovalsGetThrough) {
  model->attentionModel().notifier.set(sink);
  quietAllDay(false);
  // The due entry and the talk change meet quiet hours differently: the notice is held and can
  // come later, the change is dropped for good.
  withTalk(Json::array({due("a")}), Json::array({{{"thread", "t1"}, {"line", "x"}}}));
  EXPECT_TRUE(sink->told.empty());
  EXPECT_EQ(service.calls("talk.told_changes").size(), 1u) << "marked told all the same";
  ASSERT_EQ(sink->passes.size(), 1u);
  EXPECT_TRUE(sink->passes[0].empty()) << "held back";

  quietAllDay(true);
  withTalk(Json::array({due("a")}), Json::array({{{"thread", "t1"}, {"line", "x"}}}));
  EXPECT_EQ(posted(sink->passes.back()), std::vector<std::string>{"yours:a"}) << "approvals get through";

  auto store = defaults();
  ASSERT_TRUE(VornKit::QuietHours::off.save(store));
  // Thread t1 is still in the reply and quiet hours are off, yet it stays silent because it was
  // counted as told the first time.
  withTalk(Json::array({due("a")}), Json::array({{{"thread", "t1"}, {"line", "x"}}}));
  EXPECT_TRUE(sink->told.empty()) << "a change seen in quiet hours isn't told later";
}

}  // namespace
}  // namespace VornKitTest
