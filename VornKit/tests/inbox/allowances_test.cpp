#include "model_world.h"
#include "vornkit/inbox/allow_words.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::VornSound;

class AllowancesTest : public ::testing::Test, public ModelWorld {
 protected:
  VornShared::Entry shown(const std::string& pane) { return *shownEntry(pane); }
  static Json offering(const std::string& pane) {
    Json e = asking(pane);
    e["can_allow"] = {{"what", "command"}, {"words", "npm test"}};
    return e;
  }
  void listWithReads(const Json& entries, const Json& reads) {
    Json list = inboxOf(entries);
    list["reads"] = reads;
    service.answer("inbox.list", list);
    poll();
  }
  static Json read(const std::string& target, const std::string& question = "q1") {
    return {{"target", target}, {"question", question}, {"key", 1}, {"command", "ls " + target}};
  }
};

TEST_F(AllowancesTest, OnlyACertainSingleQuestionThatWaitsCanGetAnAllowance) {
  Json elsewhere = offering("elsewhere");
  elsewhere["origin"] = "elsewhere";
  Json idle = offering("idle");
  idle["needs_you"] = false;
  Json unsure = offering("unsure");
  unsure["question"]["confidence"] = "unsure";
  Json form = offering("form");
  form["question"]["ask"] = {{"topics", Json::array()}, {"at", 0}, {"several_answers", false}};
  Json once = asking("once");
  const std::pair<Json, std::string> refused[] = {
      {elsewhere, "Vorn can see it but can't answer it: answer it where you started it."},
      {idle, "idle isn't asking anything now."},
      {unsure, "unsure's question isn't read for certain: answer it yourself."},
      {form, "form asks several questions at once: answer them yourself."},
      {once, "once asks for something that isn't the same again next time: answer it yourself."},
  };
  for (const auto& [e, why] : refused) {
    auto offer = model->inboxModel().canAllow(decoded(e));
    ASSERT_FALSE(offer) << e["pane_id"];
    EXPECT_EQ(offer.error(), why) << e["pane_id"];
  }
  EXPECT_EQ(model->inboxModel().canAllow(decoded(offering("ok"))), (VornShared::CanAllow{"command", "npm test"}));
}

TEST_F(AllowancesTest, AnAllowanceIsHeldInPlaceOfAnEarlierAnswerAndSentAsAllowAdd) {
  list(Json::array({offering("a")}));
  model->inboxModel().answer(shown("a"), 2, std::nullopt, std::nullopt);
  model->inboxModel().allowForSession(shown("a"));
  ASSERT_EQ(model->inboxModel().held.get().size(), 1u);
  EXPECT_EQ(announced.back(), "Allowing npm test for this session in a. Press Escape to undo.");
  wait(5);
  EXPECT_TRUE(service.calls("inbox.answer").empty()) << "the replaced answer is never sent";
  EXPECT_EQ(service.calls("allow.add"), (std::vector<Json>{{{"target", "a"}, {"question", "q1"}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Allowed for this session in a: npm test");
  EXPECT_EQ(sounds, std::vector<VornSound>{VornSound::sent});
}

TEST_F(AllowancesTest, ReadsGoTogetherOnlyTwoOrMoreAtATime) {
  listWithReads(Json::array({asking("a"), asking("b", "q2"), asking("c")}), Json::array({read("a")}));
  EXPECT_TRUE(model->inboxModel().readsWaiting().empty()) << "a single read";
  listWithReads(Json::array({asking("a"), asking("b", "q2"), asking("c")}),
                Json::array({read("a"), read("b"), read("c")}));
  auto reads = model->inboxModel().readsWaiting();
  ASSERT_EQ(reads.size(), 2u) << "b's question changed";
  EXPECT_EQ(reads[1].target, "c");
  EXPECT_TRUE(model->inboxModel().inReads(shown("a")));
  EXPECT_FALSE(model->inboxModel().inReads(shown("b")));
  model->inboxModel().answer(shown("c"), 1, std::nullopt, std::nullopt);
  EXPECT_TRUE(model->inboxModel().readsWaiting().empty()) << "c's answer is held, which leaves one";
}

TEST_F(AllowancesTest, AllowingReadsHoldsOneAnswerAndSendsThem) {
  listWithReads(Json::array({asking("a"), asking("b"), asking("c")}), Json::array({read("a"), read("b"), read("c")}));
  model->inboxModel().allowReads();
  model->inboxModel().allowReads();
  ASSERT_EQ(model->inboxModel().held.get().size(), 1u) << "a second one replaces the first";
  EXPECT_EQ(model->inboxModel().held.get()[0].label, "a: ls a · b: ls b · c: ls c");
  EXPECT_EQ(announced.back(), "Allowing 3 reads. Press Escape to undo.");
  service.answer("inbox.allow_reads", {{"sent", Json::array({"a", "b"})}, {"not_sent", Json::array()}});
  wait(5);
  ASSERT_EQ(service.calls("inbox.allow_reads").size(), 1u);
  EXPECT_EQ(service.calls("inbox.allow_reads")[0],
            (Json{{"questions", Json::array({{{"target", "a"}, {"question", "q1"}},
                                             {{"target", "b"}, {"question", "q1"}},
                                             {{"target", "c"}, {"question", "q1"}}})}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Allowed 2 of 3 reads. The others changed and wait for you.");
  EXPECT_EQ(sounds, std::vector<VornSound>{VornSound::sent});

  service.refuse("inbox.allow_reads", "bad_params", "Name the reads to allow.");
  model->inboxModel().sendReads({VornShared::ReadWaiting{"a", "q1", 1, "ls"}});
  main.drain();
  EXPECT_EQ(model->inboxModel().notice.get(), "Name the reads to allow.");
}

TEST_F(AllowancesTest, TakingAnAllowanceBack) {
  service.answer("allow.revoke", nullptr);
  model->inboxModel().revoke({.id = "al1", .words = "npm test"});
  main.drain();
  EXPECT_EQ(service.calls("allow.revoke"), (std::vector<Json>{{{"id", "al1"}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Taken back: npm test. Vorn will ask you again.");
  service.refuse("allow.revoke", "no_such_allowance", "That was already taken back, or its agent has stopped.");
  model->inboxModel().revoke({.id = "al1", .words = "npm test"});
  main.drain();
  EXPECT_EQ(model->inboxModel().notice.get(), "That was already taken back, or its agent has stopped.");
  EXPECT_EQ(service.calls("inbox.list").size(), 2u) << "each is followed by a poll";
}

TEST_F(AllowancesTest, AnAllowanceAnswerIsAnnouncedOnceWhileFresh) {
  auto nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(clock->wall().time_since_epoch()).count();
  Json fresh = entry("a", "working"), old = entry("b", "working");
  fresh["allowed"] = {{"allowance", "al1"}, {"words", "npm test"}, {"at", nowSeconds - 9}};
  old["allowed"] = {{"allowance", "al2"}, {"words", "ls"}, {"at", nowSeconds - 10}};
  list(Json::array({fresh, old}));
  EXPECT_EQ(announced, std::vector<std::string>{"a: allowed without asking, same as before: npm test"});
  EXPECT_EQ(model->inboxModel().allowedTold.get(),
            (std::map<std::string, std::int64_t>{{"yours:a", nowSeconds - 9}, {"yours:b", nowSeconds - 10}}));
  list(Json::array({fresh, old}));
  EXPECT_EQ(announced.size(), 1u) << "never twice";
}

TEST(AllowWordsTest, Texts) {
  using namespace VornKit::AllowWords;
  EXPECT_EQ(used(0), "Not asked again yet");
  EXPECT_EQ(used(1), "Allowed without asking once");
  EXPECT_EQ(used(4), "Allowed without asking 4 times");
  EXPECT_EQ(under({"tool", "x"}), "Vorn says yes to this same request until this agent stops");
  EXPECT_EQ(under({"file", "x"}), "Vorn says yes to this same file change until this agent stops");
  EXPECT_EQ(readsSent(3, 3), "Allowed 3 reads");
  EXPECT_EQ(allowed("npm test", "a"), "Allowed for this session in a: npm test");
  EXPECT_EQ(readsUnder({{"a", "q", 1, "ls"}}), "Reads: a: ls");
  EXPECT_EQ(allowHint().key, "A");
}

}  // namespace
}  // namespace VornKitTest
