// What the person is shown: the needs-you rule and labels, listing order,
// waiting counts, hidden agents and alerts.
#include <gtest/gtest.h>

#include <functional>

#include "support/inbox_fixture.h"

namespace {

using namespace inbox_fixture;
using panex::AgentState;
using panex::Origin;
using std::chrono::milliseconds;
using std::chrono::seconds;

// An entry with an allowance for its question, paused or not.
inbox::Entry covered_entry(Fixture& f, bool paused) {
  // The allowance is made for the very question that is waiting, so it has to be read back by id
  // after the upsert. Allowing it also leaves the entry paused on that question's key, and the
  // pause is what the flag below removes.
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  EXPECT_TRUE(f.in.allow("ada", f.question("ada").id));
  inbox::Entry e = f.at("ada");
  // Only this copy loses its pause. The entry in the inbox keeps it, so a caller that wants the
  // unpaused form has to work on the returned entry and not look it up again.
  if (!paused) e.paused.reset();
  return e;
}

TEST(InboxNeedsYou, RuleAndLabel) {
  struct Case {
    AgentState reported;
    bool question;
    bool needs_you;
    const char* label;
  } cases[] = {
      {AgentState::Idle, false, false, "Idle"},          {AgentState::Working, false, false, "Working"},
      {AgentState::Blocked, false, true, "Needs you"},   {AgentState::Done, false, false, "Done"},
      {AgentState::Unknown, false, false, "Can't tell"}, {AgentState::Working, true, true, "Needs you"},
      {AgentState::Idle, true, true, "Needs you"},
  };
  for (const auto& c : cases) {
    inbox::Entry e{.reported = c.reported};
    // A question outranks the reported state: Working or Idle with a question both read "Needs
    // you", while Blocked needs no question to get there.
    if (c.question) e.question = asking();
    EXPECT_EQ(e.needs_you(), c.needs_you) << json::word(c.reported) << c.question;
    EXPECT_EQ(e.label(), c.label) << json::word(c.reported) << c.question;
  }
}

TEST(InboxNeedsYou, ACoveredQuestionIsWorkingUnlessPausedOnItsKey) {
  Fixture f;
  inbox::Entry e = covered_entry(f, false);
  EXPECT_TRUE(e.covered());
  EXPECT_FALSE(e.needs_you());
  EXPECT_EQ(e.label(), "Working");
  // The allowance still stands, but a pause on the same key suspends it, so the question waits for
  // the person again.
  e.paused = e.allowances[0].same;
  EXPECT_TRUE(e.needs_you());
  EXPECT_EQ(e.label(), "Needs you");
  e.paused = allow::Same::of(asking("make"), e.cwd);  // a pause on another key doesn't hold this one
  EXPECT_FALSE(e.needs_you());
}

TEST(InboxList, OrderCountsAndHidden) {
  Fixture f;
  // Each entry gets an instant of its own, 10 ms after the one before, so the order within a rank
  // is decided by age: "working" at 0, "done-late" at 10, "asks" at 20, "blocked" at 30.
  auto at = [&](const char* pane, const char* name, AgentState state, bool question = false) {
    f.in.upsert(Origin::Yours, agent(pane, name, state),
                question ? std::optional<question::Question>(asking()) : std::nullopt);
    f.clock.advance(milliseconds(10));
  };
  at("%1", "working", AgentState::Working);
  at("%2", "done-late", AgentState::Done);
  at("%3", "asks", AgentState::Working, true);
  at("%4", "blocked", AgentState::Blocked);
  at("%5", "idle", AgentState::Idle);
  at("%6", "ready", AgentState::Blocked);
  // Added at 60 ms, after "done-late" at 10 ms, so it is listed second of the two whatever the
  // names suggest. Its pane "%0" is used again below under another origin, and both stay: a pane
  // id identifies an agent only together with its origin.
  f.in.upsert(Origin::Vorn, agent("%0", "done-early", AgentState::Done), std::nullopt);
  // Same rank and instant: by target, not by key.
  f.in.upsert(Origin::Yours, agent("%9", "b-twin", AgentState::Idle), std::nullopt);
  f.in.upsert(Origin::Elsewhere, agent("%0", "a-twin", AgentState::Idle), std::nullopt);
  f.in.hide("ready");

  std::vector<std::string> order;
  for (const auto& e : f.in.listed()) order.push_back(e.target);
  // Waiting agents come first, then the done ones, then the rest, with the longest-standing first
  // in each group. "ready" is blocked but hidden, so it is left out.
  EXPECT_EQ(order, (std::vector<std::string>{"asks", "blocked", "done-late", "done-early", "working", "idle", "a-twin",
                                             "b-twin"}));
  EXPECT_EQ(f.in.waiting_count(), 2u);  // the hidden blocked agent doesn't count
  // Seven agents were added as Yours, the six from the helper and "b-twin"; hiding "ready" leaves
  // six.
  EXPECT_EQ(f.in.count(Origin::Yours), 6u);
  EXPECT_EQ(f.in.count(Origin::Elsewhere), 1u);
  // Hidden agents are still found and may be claimed.
  EXPECT_TRUE(f.in.find("ready"));
  EXPECT_TRUE(f.in.has("ready"));
}

TEST(InboxList, ListedCopiesCarryAFreshWait) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  f.clock.advance(milliseconds(1500));
  EXPECT_EQ(f.in.listed()[0].waited_ms, 1500u);
  EXPECT_EQ(f.at("ada").waited_ms, 0u);  // as of the last refresh
}

// The listing is shared until a change; a re-reading that finds every
// entry as it was is no change.
TEST(InboxList, SharedUntilAReadingChangesSomething) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  f.in.upsert(Origin::Yours, agent("%2", "bob"), std::nullopt);
  // Kept for the whole first half, so that the later comparison covers the readings, the pane
  // check and the alert query together. The clock moves in between, which shows that a longer wait
  // alone is no change.
  const auto first = f.in.listing();
  f.clock.advance(milliseconds(1500));
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  f.in.upsert(Origin::Yours, agent("%2", "bob"), std::nullopt);
  f.in.retain_panes(Origin::Yours, {"%1", "%2"});
  EXPECT_EQ(f.in.take_due_for_alert(std::nullopt).size(), 0u);
  EXPECT_EQ(f.in.listing(), first);

  // The cases build on one another and must stay in this order. "question" repeats the Idle state
  // so that only the question is new, "name" repeats both, and "gone" drops pane "%2", which
  // leaves only "ada" at the end.
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"state", [&] { f.in.upsert(Origin::Yours, agent("%2", "bob", AgentState::Idle), std::nullopt); }},
      {"question", [&] { f.in.upsert(Origin::Yours, agent("%2", "bob", AgentState::Idle), asking()); }},
      {"name", [&] { f.in.upsert(Origin::Yours, agent("%2", "rob", AgentState::Idle), asking()); }},
      {"gone", [&] { f.in.retain_panes(Origin::Yours, {"%1"}); }},
      {"read", [&] { f.in.mark_read("ada"); }},
  };
  for (const auto& c : cases) {
    const auto before = f.in.listing();
    c.change();
    EXPECT_NE(f.in.listing(), before) << c.what;
  }
  EXPECT_EQ(f.in.listed().size(), 1u);
}

TEST(InboxList, AlertsOncePerWait) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  f.in.upsert(Origin::Yours, agent("%2", "bo", AgentState::Blocked), std::nullopt);
  f.in.upsert(Origin::Yours, agent("%3", "cy", AgentState::Working), std::nullopt);
  f.in.upsert(Origin::Yours, agent("%4", "dee", AgentState::Blocked), std::nullopt);
  f.in.hide("dee");
  auto targets = [](const std::vector<inbox::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.target);
    return out;
  };

  // With no delay set nothing is due, and nothing is marked as alerted either, since both agents
  // still come up at 30 seconds.
  EXPECT_TRUE(f.in.take_due_for_alert(std::nullopt).empty());
  f.clock.advance(milliseconds(29999));
  EXPECT_TRUE(f.in.take_due_for_alert(30).empty());
  f.clock.advance(milliseconds(1));
  const auto due = f.in.take_due_for_alert(30);
  EXPECT_EQ(targets(due), (std::vector<std::string>{"ada", "bo"}));
  EXPECT_EQ(due[0].waited_ms, 30000u);
  // Even a delay of zero doesn't bring "ada" and "bo" back, because their present waits were
  // already handed out.
  EXPECT_TRUE(f.in.take_due_for_alert(0).empty());

  // A new wait is alerted again.
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking("make"));
  EXPECT_EQ(targets(f.in.take_due_for_alert(0)), (std::vector<std::string>{"ada"}));
}

TEST(InboxList, CoveredQuestionIsNeitherCountedNorAlerted) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  ASSERT_TRUE(f.in.allow("ada", f.question("ada").id));
  EXPECT_EQ(f.in.waiting_count(), 1u);  // paused while the handler answers
  // Clearing the question ends the pause but not the allowance, so the same question asked again
  // is covered from the start.
  f.in.set_question(Origin::Yours, "%1", std::nullopt);
  f.in.set_question(Origin::Yours, "%1", asking());  // asked again: covered
  EXPECT_EQ(f.in.waiting_count(), 0u);
  EXPECT_TRUE(f.in.take_due_for_alert(0).empty());
  EXPECT_EQ(f.in.listed()[0].label(), "Working");
}

}  // namespace
