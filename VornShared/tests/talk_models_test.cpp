/*
 * Checks that replies about talk between agents decode into threads, messages, notes and allowed
 * pairs, and that a bad value anywhere fails the whole reply with a message naming its place.
 * Small helpers build a valid message and wrap messages in a full reply, which the tests then
 * change. The last test covers the levels, their titles and the comparison of decisions and
 * agents.
 */
#include "vornshared/models/talk.h"

#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace VornShared;
using Json = nlohmann::json;

namespace {

Json message(Json extra = Json::object()) {
  Json m = Json::parse(R"({"id": 4, "thread": "t1", "from": {"name": "w1", "project": "app"}, "to": {"name": "w2"},
      "kind": "ask", "text": "Which port?", "at": 1700000000, "status": "waiting"})");
  // The update replaces top-level keys whole and does not merge nested objects. Passing a "to"
  // with only a project therefore drops the name, which one failure case relies on.
  m.update(extra);
  return m;
}

// The messages as a list: a braced Json of one Json is that Json itself to
// clang, where gcc makes it an array.
Json book(const std::vector<Json>& messages) {
  // All four lists are present even when empty, because a reply without one, such as allowed, does
  // not decode.
  return {{"threads", Json::array()}, {"messages", messages}, {"notes", Json::array()}, {"allowed", Json::array()}};
}

}  // namespace

TEST(ModelTalk, DecodesATalkBook) {
  // The flags are a mix of true and false, so a decoder that filled them all alike would be
  // noticed.
  Json reply = book({message({{"reason", "turns"},
                              {"edited", false},
                              {"by_user", true},
                              {"written_by_user", false},
                              {"auto", true},
                              {"answer_only", true},
                              {"claimed_approval", true}})});
  reply["threads"] = Json::parse(R"([{"id": "t1", "asker": {"name": "w1"}, "asked": {"name": "w2", "project": null},
      "turns": 3, "paused": false, "last_at": 1700000100, "resolved": true, "answer": "8080"}])");
  // Only the exact sender "you" makes a note the user's own; "You" could be an agent's name and
  // does not count.
  reply["notes"] = Json::parse(R"([{"topic": "ports", "from": "you", "text": "Use 8080", "at": 5},
      {"topic": "ports", "from": "You", "text": "x", "at": 6}])");
  reply["allowed"] = Json::parse(R"([{"from": {"name": "w1"}, "to": {"name": "w2"}}])");

  auto got = decode<TalkBook>(reply);
  ASSERT_TRUE(got) << got.error().description();
  const TalkMessage& m = got->messages.at(0);
  EXPECT_EQ(m.from, (TalkAgent{"w1", "app"}));
  EXPECT_EQ(m.status, TalkMessage::Status::waiting);
  EXPECT_EQ(m.reason, "turns");
  EXPECT_EQ(m.edited, false);
  EXPECT_EQ(m.byUser, true);
  EXPECT_EQ(m.writtenByUser, false);
  EXPECT_EQ(m.auto_, true);
  EXPECT_EQ(m.answerOnly, true);
  EXPECT_EQ(m.claimedApproval, true);

  const TalkThread& t = got->threads.at(0);
  EXPECT_EQ(t.turns, 3u);
  EXPECT_EQ(t.lastAt, 1700000100u);
  EXPECT_EQ(t.answer, "8080");
  EXPECT_EQ(t.line, std::nullopt);
  EXPECT_EQ(t.count, std::nullopt);
  EXPECT_EQ(t.stopped, std::nullopt);

  EXPECT_TRUE(got->notes[0].mine());
  EXPECT_FALSE(got->notes[1].mine());
  EXPECT_EQ(got->allowed.at(0).to, (TalkAgent{"w2"}));
}

// If the decoder turned a missing flag into false, the two messages would be equal and the last
// check would fail.
TEST(ModelTalk, AbsentFlagsAreNotFalse) {
  auto bare = decode<TalkMessage>(message());
  auto falseFlags = decode<TalkMessage>(message({{"edited", false}}));
  ASSERT_TRUE(bare && falseFlags);
  EXPECT_EQ(bare->edited, std::nullopt);
  EXPECT_EQ(bare->reason, std::nullopt);
  EXPECT_NE(*bare, *falseFlags);
}

TEST(ModelTalk, FailuresOfTheWholeReply) {
  struct Case {
    Json reply;
    const char* description;
  } cases[] = {
      {book({message({{"status", "lost"}})}),
       "messages[0].status \"lost\" is not one of waiting, approved, delivered, read, declined"},
      {book({message({{"id", -4}})}), "messages[0].id expects a whole number of at least 0, found -4"},
      {book({message({{"to", {{"project", "x"}}}})}), "messages[0].to.name is missing"},
      {[] {
         // Erasing changes the book in place and does not return it, so a small function builds
         // this case inside the table.
         auto b = book({});
         b.erase("allowed");
         return b;
       }(),
       "allowed is missing"},
  };
  for (const auto& c : cases) {
    auto got = decode<TalkBook>(c.reply);
    // The assertion has to stop the test here, since reading the error of a result that holds a
    // value is undefined.
    ASSERT_FALSE(got) << c.reply;
    EXPECT_EQ(got.error().description(), c.description);
  }
}

TEST(ModelTalk, LevelsAndDecisions) {
  EXPECT_EQ(fromRawValue<TalkLevel>("questions_freely"), TalkLevel::questionsFreely);
  EXPECT_EQ(fromRawValue<TalkLevel>("questionsFreely"), std::nullopt);
  EXPECT_EQ(allCases<TalkLevel>().size(), 3u);
  EXPECT_FALSE(decode<TalkLevel>(Json("often")));

  // The bundle's path leads nowhere, and the titles must still come out in English. It is taken
  // out again below, so it does not stay in use for later tests.
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>("/nonexistent", std::vector<std::string>{}));
  EXPECT_EQ(title(TalkLevel::askEveryTime), "Ask me every time");
  EXPECT_EQ(title(TalkLevel::questionsFreely), "Questions freely, requests ask me");
  EXPECT_EQ(title(TalkLevel::everythingFreely), "Everything freely");
  EXPECT_EQ(TalkMessage::claimWarning(),
            "This request said you had approved it. Only Vorn can say that: the line was taken out.");
  VornSharedTest::MainBundle::use(nullptr);

  // Equality looks at which decision it is and at what it carries: always with true differs from
  // always with false, and send differs from decline though both are empty.
  EXPECT_EQ((TalkDecision{TalkDecision::edit{"port 8080"}}), (TalkDecision{TalkDecision::edit{"port 8080"}}));
  EXPECT_NE((TalkDecision{TalkDecision::always{true}}), (TalkDecision{TalkDecision::always{false}}));
  EXPECT_NE((TalkDecision{TalkDecision::send{}}), (TalkDecision{TalkDecision::decline{}}));

  // The third agent repeats the first, so two remain. This needs a hash that agrees with equality,
  // and a missing project has to count as a difference.
  std::unordered_set<TalkAgent> agents{{"w1", "app"}, {"w1", std::nullopt}, {"w1", "app"}};
  EXPECT_EQ(agents.size(), 2u);
}
