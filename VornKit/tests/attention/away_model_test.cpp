/*
 * Checks how a reply to away.summary becomes an AwaySummary, and how the attention model joins
 * that summary with the inbox list. A test sets the service's answer first and then asks through
 * summary(), which drains the main queue to receive the callback. The bad replies are copies of
 * one good sample with a key erased or changed. Names and waiting agents depend on the inbox list
 * as well, so the last test asks for them before and after one arrives.
 */
#include "model_world.h"
#include "vornkit/attention/island.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::AwaySummary;

// A complete reply that also covers the optional keys: the waiting agents have a null project, no
// project and a named one, while w3 finished with just an agent and a line and w4 with many more
// keys.
Json summaryReply() {
  return Json{{"since", 1700000000},
              {"until", 1700003600},
              {"happened", true},
              {"waiting", Json::array({{{"agent", "w1"}, {"project", nullptr}, {"question", "Run it?"}, {"new", true}},
                                       {{"agent", "w2"}, {"question", "Edit it?"}, {"new", false}},
                                       {{"agent", "gone"}, {"project", "p"}, {"question", "?"}, {"new", false}}})},
              {"finished", Json::array({{{"agent", "w3"}, {"line", "Done."}},
                                        {{"agent", "w4"},
                                         {"project", "site"},
                                         {"at", 5},
                                         {"line", "Fixed it."},
                                         {"changed", 2},
                                         {"files", Json::array({{{"path", "a/b.c"}, {"how", "edited"}}})},
                                         {"task_id", "t1"},
                                         {"folder", "/src/site"},
                                         {"failed", true},
                                         {"turns", 3}}})},
              {"ran", Json::array({"w3", "w4"})},
              {"still_working", Json::array({"w5"})},
              {"files", 2}};
}

class AwayModelTest : public ::testing::Test, public ModelWorld {
 protected:
  std::optional<AwaySummary> summary(VornShared::Date since) {
    // The outer optional records that the callback ran, the inner one is its answer. With a single
    // optional, a callback that never came would look like "no summary" and the tests for bad
    // replies would pass wrongly.
    std::optional<std::optional<AwaySummary>> got;
    model->attentionModel().awaySummary(since, [&](std::optional<AwaySummary> s) { got = std::move(s); });
    main.drain();
    if (!got) throw std::runtime_error("no answer");
    return *got;
  }
  // 999 ms past the second, so that cutting and rounding differ: cut it is 1700000000, rounded it
  // would be 1700000001.
  const VornShared::Date since = VornShared::Date{} + std::chrono::milliseconds(1'700'000'000'999);
};

TEST_F(AwayModelTest, TheSummaryDecodes) {
  service.answer("away.summary", summaryReply());
  auto got = summary(since);
  ASSERT_TRUE(got);
  EXPECT_EQ(service.calls("away.summary").back(), (Json{{"since", 1700000000}})) << "whole seconds, cut toward zero";
  ASSERT_EQ(got->waiting.size(), 3u);
  EXPECT_EQ(got->waiting[0], (AwaySummary::Waiting{"w1", std::nullopt, "Run it?", true}));
  ASSERT_EQ(got->finished.size(), 2u);
  // Only the two keys present in the reply are set, so the comparison holds the decoder's values
  // for missing keys against the struct's own defaults.
  AwaySummary::Finished bare;
  bare.agent = "w3";
  bare.line = "Done.";
  EXPECT_EQ(got->finished[0], bare) << "missing keys: turns 1, the rest 0, empty or none";
  EXPECT_EQ(got->finished[0].turns, 1);
  // The id is the task's when there is one, as with t1, and otherwise the agent's name.
  EXPECT_EQ(got->finished[0].id(), "w3");
  EXPECT_EQ(got->finished[1].id(), "t1");
  EXPECT_EQ(got->finished[1].files, (std::vector<AwaySummary::File>{{"a/b.c", "edited"}}));
  EXPECT_TRUE(got->finished[1].failed);
  EXPECT_EQ(got->finished[1].turns, 3);
  EXPECT_EQ(got->stillWorking, std::vector<std::string>{"w5"});
  EXPECT_EQ(got->files, 2);
}

TEST_F(AwayModelTest, NoSummaryForBadRepliesNothingHappenedOrAFailure) {
  // Each top-level key is required. Every round starts from a fresh sample, so just one key is
  // missing at a time.
  for (const char* key : {"since", "until", "happened", "waiting", "finished", "ran", "still_working", "files"}) {
    auto reply = summaryReply();
    reply.erase(key);
    service.answer("away.summary", reply);
    EXPECT_EQ(summary(since), std::nullopt) << "without " << key;
  }
  struct Broken {
    const char* what;
    Json reply;
  };
  // One bad element rejects the whole summary; it isn't dropped from its list while the rest is
  // kept.
  auto noLine = summaryReply();
  noLine["finished"][0].erase("line");
  auto noQuestion = summaryReply();
  noQuestion["waiting"][1].erase("question");
  auto wrongType = summaryReply();
  wrongType["files"] = "2";
  // This reply is complete and well typed. It gives no summary only because happened is false.
  auto nothing = summaryReply();
  nothing["happened"] = false;
  for (const auto& [what, reply] :
       {Broken{"a finished agent without its line", noLine}, Broken{"a waiting agent without its question", noQuestion},
        Broken{"files as a text", wrongType}, Broken{"nothing happened", nothing}}) {
    service.answer("away.summary", reply);
    EXPECT_EQ(summary(since), std::nullopt) << what;
  }
  service.refuse("away.summary", "boom", "No.");
  EXPECT_EQ(summary(since), std::nullopt);
}

TEST_F(AwayModelTest, NoSummaryMeansNoGreeting) {
  auto reply = summaryReply();
  reply.erase("still_working");
  service.answer("away.summary", reply);
  auto got = summary(since);
  // Back::of needs a summary, so a reply that doesn't decode must leave this empty rather than
  // lead to a greeting with parts missing.
  std::optional<VornKit::Island::Back> back;
  if (got) back = VornKit::Island::Back::of(*got, since);
  EXPECT_EQ(back, std::nullopt);
}

TEST_F(AwayModelTest, StillWaitingAndNames) {
  service.answer("away.summary", summaryReply());
  auto got = summary(since);
  ASSERT_TRUE(got);
  EXPECT_TRUE(model->attentionModel().stillWaiting(*got).empty()) << "no inbox list yet";
  // Without a list the name is the project passed in, and without that the agent itself.
  EXPECT_EQ(model->attentionModel().awayName("w1", "p"), "p");
  EXPECT_EQ(model->attentionModel().awayName("w1", std::nullopt), "w1");

  // Of the three agents waiting in the summary, w1 still asks, w2 is listed but asks nothing, and
  // "gone" isn't listed. One pair is left.
  Json w1 = asking("w1");
  Json w2 = entry("w2");  // it no longer needs the person
  w2["title"] = "Tidy up";
  Json w3 = entry("w3");
  w3["title"] = "Fix";
  w3["project"] = "site";
  list(Json::array({w2, w1, w3}));
  auto pairs = model->attentionModel().stillWaiting(*got);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first.agent, "w1");
  EXPECT_EQ(pairs[0].second.target, "w1");
  // For a listed agent the entry decides: its project comes first, as with w3, which also has a
  // title, and then its title. The project passed in is used for an agent that isn't listed, such
  // as "nobody".
  EXPECT_EQ(model->attentionModel().awayName("w2", "p"), "Tidy up") << "a title without a project";
  EXPECT_EQ(model->attentionModel().awayName("w3", "p"), "site");
  EXPECT_EQ(model->attentionModel().awayName("w1", "p"), "w1");
  EXPECT_EQ(model->attentionModel().awayName("nobody", "p"), "p");
}

}  // namespace
}  // namespace VornKitTest
