// Question identities, and the rating and explanation a question keeps
// across re-reads of the screen.
#include <gtest/gtest.h>

#include <regex>

#include "question/parse.h"
#include "support/inbox_fixture.h"
#include "support/question_support.h"

namespace {

using namespace inbox_fixture;
using panex::AgentState;
using panex::Origin;
using std::chrono::seconds;

// Follows a question's id through re-reads of the screen. The inbox gives each question an id made
// of its run id and a counter; a reading that shows the same unclaimed question keeps that id
// along with its rating and explanation, while a changed or claimed one gets the next number and
// is rated afresh. Model results arrive later by id, so they must reach just the question they
// were made for. Whether a reading also restarts the entry's wait is a separate matter, checked
// here with the manual clock.
TEST(InboxIds, RunIdIsSixteenHexDigitsAndNewForEveryInbox) {
  clocks::Manual clock;
  inbox::Inbox a{clock, rules()}, b{clock, rules()};
  EXPECT_TRUE(std::regex_match(a.run_id(), std::regex("[0-9a-f]{16}"))) << a.run_id();
  // One nanosecond is enough to tell two runs apart, as the clock's instant goes into the id.
  clock.advance(std::chrono::nanoseconds(1));
  inbox::Inbox c{clock, rules()};
  EXPECT_NE(a.run_id(), c.run_id());
  EXPECT_EQ(a.run_id(), b.run_id());  // the same process key and the same instant
}

TEST(InboxIds, QuestionIdsCountFromOneAndReplaceTheParsers) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("npm test"));
  f.in.upsert(Origin::Yours, agent("%2", "bo"), asking("npm test"));
  const std::string run = f.in.run_id();
  EXPECT_EQ(f.question("ada").id, run + "-q1");
  EXPECT_EQ(f.question("bo").id, run + "-q2");  // the same question elsewhere is another question
  // The JSON has to carry the inbox's id as well, since a claim is made by that id and any other
  // is stale.
  EXPECT_EQ(nlohmann::json(f.at("ada"))["question"]["id"], run + "-q1");
}

TEST(InboxIds, SameQuestionKeepsItsIdRatingExplanationAndWait) {
  Fixture f;
  f.in.set_explaining(true);
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  const std::string id = f.question("ada").id;
  // Both results come from the model and differ from what the fixture's rules give, so a re-read
  // that rated or explained again would show.
  ASSERT_TRUE(f.in.set_risk(id, rated(risk::RiskLevel::check, risk::RiskSource::model)));
  ASSERT_TRUE(f.in.set_explain(id, explained("Model words", explain::Source::model)));

  f.clock.advance(seconds(3));
  question::Question again = asking();
  again.choices[0].selected = false;  // the cursor moved: still the same question
  again.choices[2].selected = true;
  again.risk = rated(risk::RiskLevel::risky);  // whatever the parser says is replaced
  f.in.upsert(Origin::Yours, agent("%1", "ada"), again);

  const auto& q = f.question("ada");
  EXPECT_EQ(q.id, id);
  EXPECT_EQ(q.risk, rated(risk::RiskLevel::check, risk::RiskSource::model));
  EXPECT_EQ(q.explain, explained("Model words", explain::Source::model));
  EXPECT_TRUE(q.choices[2].selected);
  // The cursor move is a change of the entry; an identical reading is not.
  f.clock.advance(seconds(2));
  f.in.upsert(Origin::Yours, agent("%1", "ada"), again);
  // Counted from the cursor move 3 s in. It would be 5000 if that move had not restarted the wait,
  // and 0 if the identical reading had.
  EXPECT_EQ(f.at("ada").waited_ms, 2000u);
}

// Claude Code blinks the bullet of the call it asks about, so a re-read
// may find the line above its dialog without it: the question stays as
// first read and keeps its wait.
TEST(InboxIds, ABlinkingBulletLeavesTheQuestionAsItWas) {
  const std::string dark = question_test::fixture("question/real/claude/bash_rm.txt");
  // The same screen with the bullet lit: just the start of one line differs between the two
  // frames.
  const std::string lit = question_test::replaced(dark, "  Removing the build folder", "● Removing the build folder");
  const auto on = question::parse_for("claude", lit), off = question::parse_for("claude", dark);
  ASSERT_TRUE(on && off);
  // If both frames were parsed alike, the loop below would pass without testing anything.
  ASSERT_NE(on->said, off->said) << "the two frames read differently";
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), on);
  const std::string id = f.question("ada").id;
  // Three readings a second apart, so an unbroken wait comes to 3000 ms. The last frame is the
  // dark one, yet `said` must still be that of the lit frame read first.
  for (const auto& frame : {off, on, off}) {
    f.clock.advance(seconds(1));
    f.in.upsert(Origin::Yours, agent("%1", "ada"), frame);
  }
  EXPECT_EQ(f.question("ada").id, id);
  EXPECT_EQ(f.question("ada").said, on->said);
  EXPECT_EQ(f.at("ada").waited_ms, 3000u);
}

// Two ways to lose an id: the command changes, or the question is claimed and then read again. In
// the second the words are the same, but an answer was already sent for the first id, so what is
// on screen now has to be claimable anew.
TEST(InboxIds, ChangedOrClaimedQuestionGetsANewId) {
  struct Case {
    const char* name;
    bool claim;
    std::string command;
  } cases[] = {{"changed", false, "npm run build"}, {"claimed, read again", true, "npm test"}};
  for (const auto& c : cases) {
    Fixture f;
    f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("npm test"));
    const std::string first = f.question("ada").id;
    if (c.claim) {
      ASSERT_TRUE(f.in.claim("ada", first).has_value());
    }
    f.in.upsert(Origin::Yours, agent("%1", "ada"), asking(c.command));
    const std::string second = f.question("ada").id;
    EXPECT_EQ(second, f.in.run_id() + "-q2") << c.name;
    EXPECT_EQ(f.question("ada").risk, rated(risk::RiskLevel::low)) << c.name;  // rated afresh
    if (c.claim) {
      // The first id is refused as answered and not as stale, although another question is on
      // screen, because the entry still holds it as its claim.
      EXPECT_EQ(f.in.claim("ada", first).error(), inbox::Refusal::answered);
      // A claim returns the one it replaces, which release needs to put it back if the send fails.
      EXPECT_EQ(f.in.claim("ada", second).value(), first);
    }
  }
}

TEST(InboxIds, ExplainingFollowsTheFlag) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("npm test"));
  f.in.upsert(Origin::Yours, agent("%2", "bo"), asking("make"));
  EXPECT_FALSE(f.question("ada").explain);

  // Stored before explaining is switched on, to see that the switch fills in what is missing and
  // leaves a model's words alone.
  f.in.set_explain(f.question("bo").id, explained("Model words", explain::Source::model));
  EXPECT_TRUE(f.question("bo").explain);  // a model result is stored even while off
  f.in.set_explaining(true);
  EXPECT_EQ(f.question("ada").explain, explained("Runs npm test"));
  EXPECT_EQ(f.question("bo").explain, explained("Model words", explain::Source::model));

  f.in.upsert(Origin::Yours, agent("%3", "cy"), asking("ls"));
  EXPECT_EQ(f.question("cy").explain, explained("Runs ls"));

  // Switching off drops every explanation, the model's too, and a re-read while it is off brings
  // none back.
  f.in.set_explaining(false);
  for (const char* target : {"ada", "bo", "cy"}) EXPECT_FALSE(f.question(target).explain) << target;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("npm test"));
  EXPECT_FALSE(f.question("ada").explain);
}

TEST(InboxIds, SetQuestionGivesIdentityAndResetsTheWaitOnlyOnChange) {
  Fixture f;
  f.in.upsert(Origin::Vorn, agent("%1", "ada", AgentState::Blocked, "claude", "/src/app", 4), asking());
  const std::string id = f.question("ada").id;
  f.clock.advance(seconds(5));

  f.in.set_question(Origin::Vorn, "%1", asking());  // the same question
  EXPECT_EQ(f.question("ada").id, id);
  EXPECT_EQ(f.in.listed()[0].waited_ms, 5000u);

  // set_question touches the question and the wait that goes with it. The state and the read mark
  // come from agent records and stay: Blocked and 4.
  f.in.set_question(Origin::Vorn, "%1", std::nullopt);
  EXPECT_FALSE(f.at("ada").question);
  EXPECT_EQ(f.at("ada").waited_ms, 0u);
  EXPECT_EQ(f.at("ada").reported, AgentState::Blocked);
  EXPECT_EQ(f.at("ada").seen_seq, 4u);

  // Nothing is stored for a pane without an entry, and no number is used: the next question is q2.
  f.in.set_question(Origin::Yours, "%1", asking());  // no entry under that key
  f.in.set_question(Origin::Vorn, "%1", asking("make"));
  EXPECT_EQ(f.question("ada").id, f.in.run_id() + "-q2");
  EXPECT_EQ(f.in.get(Origin::Yours, "%1"), nullptr);
}

TEST(InboxIds, ModelResultsReachTheQuestionWithThatIdOnly) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("npm test"));
  f.in.upsert(Origin::Yours, agent("%2", "bo"), asking("make"));
  const std::string ada = f.question("ada").id, bo = f.question("bo").id;
  f.clock.advance(seconds(7));
  const auto model = rated(risk::RiskLevel::risky, risk::RiskSource::model);
  EXPECT_TRUE(f.in.set_risk(bo, model));
  EXPECT_FALSE(f.in.set_risk("gone", model));
  EXPECT_FALSE(f.in.set_explain("gone", explained("x")));
  EXPECT_EQ(f.question("bo").risk, model);
  EXPECT_EQ(f.question("ada").risk, rated(risk::RiskLevel::low));
  // No reading came in after the clock moved, so listed works out the wait at the time of the
  // call. A rating that restarted the wait would give 0.
  EXPECT_EQ(f.in.listed()[0].waited_ms, 7000u);  // not a change of the entry
  // Both entries have waited exactly 7 s, which meets the limit, and bo's new rating did not put
  // its alert off.
  EXPECT_EQ(f.in.take_due_for_alert(7).size(), 2u);

  f.in.note_rated(ada);
  f.in.note_rated(bo);
  f.in.note_rated("gone");
  // The id "gone" was noted too but is not kept, as no entry has a question with that id.
  EXPECT_EQ(f.in.rated(), (std::set<std::string>{ada, bo}));
  f.in.upsert(Origin::Yours, agent("%1", "ada"), std::nullopt);
  f.in.note_rated("gone");  // prunes the ids of questions no entry holds
  EXPECT_EQ(f.in.rated(), (std::set<std::string>{bo}));
}

}  // namespace
