// The inbox rows' commands over a scripted service: clearing finished rows,
// the standing allowances and the reads allowed together, and the line
// naming each mistake.
#include "app_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

// Drives the inbox rows' commands through a scripted service and compares the exact words said
// with the calls made. A test publishes entries with list or a scripted inbox.list, types commands
// through expectSaid, then reads the rows, the notice and the recorded calls. Requests for
// allowances and reads are looked for after a wait. State carries over within a test, so a later
// command acts on the rows an earlier one left.
class VornAppReach : public ::testing::Test, public AppWorld {
 protected:
  std::vector<std::string> rowTargets() {
    std::vector<std::string> out;
    for (const auto& row : port.rows()) out.push_back(row.target);
    return out;
  }
};

// Finished here means done and still unread; clearing such a row by name sends agent.mark_read for
// it.
Json finished(const std::string& pane) {
  Json e = entry(pane, "done");
  e["unread"] = true;
  return e;
}

TEST_F(VornAppReach, ClearTakesOnlyFinishedRowsOffTheList) {
  list(Json::array({entry("w1", "working"), finished("w2"), finished("w3")}));
  expectSaid({
      {"clear", "No row is selected: name the agent.\n"},
      {"clear w1", "w1 isn't finished: only a finished row clears.\n"},
      {"clear nobody", "No agent “nobody” is listed.\n"},
  });
  // The three refused commands must leave the list as it was, the working row w1 included.
  EXPECT_EQ(rowTargets(), (std::vector<std::string>{"w1", "w2", "w3"}));
  expectSaid({{"clear w2", "Cleared w2 from view.\n"}});
  EXPECT_EQ(rowTargets(), (std::vector<std::string>{"w1", "w3"}));
  EXPECT_EQ(service.calls("agent.mark_read"), (std::vector<Json>{{{"target", "w2"}}}));
  // The count covers the rows still listed: w2 has gone and w1 is working, so w3 alone makes it 1.
  expectSaid({{"clear done", "Cleared 1 finished row from view.\n"}});
  EXPECT_EQ(rowTargets(), std::vector<std::string>{"w1"});
  expectSaid({{"clear done", "No row is finished.\n"}});
}

// A question together with the can_allow offer that the allow command needs; its words come back
// in the reply, as in "Allow for this session: cargo test".
Json allowable(const std::string& pane) {
  Json e = asking(pane);
  e["can_allow"] = {{"what", "command"}, {"words", "cargo test"}};
  return e;
}

TEST_F(VornAppReach, AllowHoldsAStandingAllowanceOrSaysWhyNone) {
  Json elsewhere = allowable("e1");
  elsewhere["origin"] = "elsewhere";
  elsewhere["app"] = "Terminal";
  Json unsure = allowable("u1");
  unsure["question"]["confidence"] = "unsure";
  // Built from a plain question, with no can_allow: the reply must still give the risk and its
  // reason, not merely that nothing can be allowed.
  Json risky = asking("r1");
  risky["question"]["command"] = "rm -rf build";
  risky["question"]["risk"] = {{"level", "risky"}, {"reason", "Deletes folders"}, {"source", "rules"}};
  Json promptOnly = asking("p1");
  promptOnly["question"]["prompt"] = "Do you want to proceed?";
  // An offer is present, but its words only repeat the prompt. The question names no command, so
  // the app refuses although can_allow is set.
  promptOnly["can_allow"] = {{"what", "tool"}, {"words", "Do you want to proceed?"}};
  list(Json::array({allowable("w1"), elsewhere, unsure, entry("idle1"), risky, promptOnly}));
  expectSaid({
      {"allow r1", "r1 asks for something risky (Deletes folders): answer it yourself each time.\n"},
      {"allow p1", "p1's question doesn't say what it would do, so there is nothing to allow: answer it yourself.\n"},
      {"allow e1", "Vorn can see it but can't answer it: answer it in Terminal.\n"},
      {"allow u1", "u1's question isn't read for certain: answer it yourself.\n"},
      {"allow idle1", "idle1 isn't asking anything now.\n"},
      {"allow w1", "Allow for this session: cargo test. Vorn says yes to this same command until this agent stops\n"},
  });
  // One call after six commands shows that the five refusals were settled in the app and sent
  // nothing.
  wait(6);
  ASSERT_EQ(service.calls("allow.add").size(), 1u);
  EXPECT_EQ(service.calls("allow.add")[0].value("target", ""), "w1");
}

// An allowance the service won't hold to (one a question knows by its
// prompt alone, asked by an app that let it through) is refused there, and
// its words stand on the row, where the person looks.
TEST_F(VornAppReach, AnAllowanceTheServiceRefusesSaysWhyOnItsRow) {
  list(Json::array({allowable("w1")}));
  const std::string why =
      "This question doesn't say what it would do, so there's nothing to allow. Answer it yourself.";
  service.refuse("allow.add", "prompt_only", why);
  port.select(port.rows().front());
  // Goes to the model directly, past the checks of the typed command, so that the refusal comes
  // from the service.
  model->inboxModel().allowForSession(port.rows().front());
  wait(6);
  ASSERT_EQ(service.calls("allow.add").size(), 1u);
  EXPECT_EQ(port.refusal(port.rows().front()), why);
  EXPECT_EQ(model->inboxModel().refusals.get().size(), 1u);
}

TEST_F(VornAppReach, ReadsGoTogetherAndTheNoticeCountsThoseAnswered) {
  service.answer("inbox.list", {{"entries", Json::array({asking("w1", "q1"), asking("w2", "q2")})},
                                {"waiting", 2},
                                {"reads",
                                 {{{"target", "w1"}, {"question", "q1"}, {"key", 1}, {"command", "ls"}},
                                  {{"target", "w2"}, {"question", "q2"}, {"key", 1}, {"command", "cat a"}}}}});
  poll();
  // Two questions are sent but the service reports only w1 as answered, which gives "1 of 2" in
  // the notice.
  service.answer("inbox.allow_reads", {{"sent", {"w1"}}});
  expectSaid({{"reads", "2 agents are waiting on reads. Reads: w1: ls · w2: cat a\nAllow all 2 reads\n"}});
  wait(6);
  EXPECT_EQ(service.calls("inbox.allow_reads"),
            (std::vector<Json>{
                {{"questions", {{{"target", "w1"}, {"question", "q1"}}, {{"target", "w2"}, {"question", "q2"}}}}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Allowed 1 of 2 reads. The others changed and wait for you.");

  // With a single question left there is no group to allow, and the command points to answering by
  // digit.
  list(Json::array({asking("w1", "q1")}));
  expectSaid({{"reads", "Fewer than two agents wait on a read: answer each with its digit.\n"}});
}

TEST_F(VornAppReach, AllowancesAreListedAndTakenBackByNumber) {
  // The two counts cover both wordings: used 1 reads "Allowed without asking once", used 0 reads
  // "Not asked again yet".
  Json e = asking("w1");
  e["allowances"] = {{{"id", "a1"}, {"what", "command"}, {"words", "cargo test"}, {"used", 1}, {"since", 0}},
                     {{"id", "a2"}, {"what", "file"}, {"words", "src/main.rs"}, {"used", 0}, {"since", 0}}};
  list(Json::array({e, entry("w2")}));
  service.answer("allow.revoke", Json::object());
  expectSaid({
      {"allowances w1",
       "Allowed for this session · w1\n  1. cargo test · Allowed without asking once\n  2. src/main.rs · Not asked "
       "again yet\nVorn answers yes to these requests again until this agent stops. Never to anything Risky.\n"
       "takeback w1 <number>: Take back\n"},
      {"allowances w2", "w2 has no allowance for this session.\n"},
      {"takeback w1", "Which allowance? takeback w1 <1 to 2>: allowances w1 lists them.\n"},
      {"takeback w1 2", "Take back src/main.rs…\n"},
  });
  // The typed number is the place in the printed list, counted from 1, while the service is sent
  // the id: 2 becomes a2.
  EXPECT_EQ(service.calls("allow.revoke"), (std::vector<Json>{{{"id", "a2"}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Taken back: src/main.rs. Vorn will ask you again.");
}

}  // namespace
}  // namespace VornKitTest
