// Standing allowances in the inbox: making and revoking them, what the
// allowance loop finds due, recording its answers, pauses, and the reads
// that may be allowed at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "support/inbox_fixture.h"

namespace {

using namespace inbox_fixture;
using panex::AgentState;
using panex::Origin;
using std::chrono::milliseconds;
using std::chrono::seconds;

// Drives an inbox by a manual clock through the life of a standing allowance. A question is read
// in with upsert or set_question and allowed, which also pauses it; it must leave the screen and
// come back before due_allowed lists it. The Due taken from that list goes to note_allowed with
// whether the question went away, and this writes the use count, the record that starts the quiet
// time and, on failure, a pause. Most tests start from Allowed, which has done the first round, so
// ask() is all they need to make a covered question due.
constexpr std::uint64_t kStart = 1704067200;  // the manual clock's wall time

// ada asks `command`, the person allows it for the session, and the
// question leaves the screen: the next time it is asked the allowance
// covers it.
struct Allowed : Fixture {
  // Kept so that tests can compare the id and the `same` key with what due_allowed and a pause
  // report later.
  inbox::Allowing allowing;

  explicit Allowed(std::string command = "npm test") {
    in.upsert(Origin::Vorn, agent("%1", "ada"), asking(command));
    allowing = in.allow("ada", question("ada").id).value();
    // Taking the question away also lifts the pause that allow put on it. With the question left
    // up, nothing would be due in the tests that follow.
    in.upsert(Origin::Vorn, agent("%1", "ada"), std::nullopt);
  }
  // `noted`: the risk loop has looked at the question.
  void ask(std::string command = "npm test", std::string pane = "%1", std::string name = "ada", bool noted = true) {
    in.upsert(Origin::Vorn, agent(pane, name), asking(std::move(command)));
    // The id is looked up after the upsert, since a question that was off the screen or already
    // claimed comes back under a new one. Without this note a command that has just a rules'
    // rating is held back.
    if (noted) in.note_rated(question(name).id);
  }
  std::vector<std::string> due_targets() const {
    std::vector<std::string> out;
    for (const auto& d : in.due_allowed()) out.push_back(d.target);
    return out;
  }
};

TEST(InboxAllow, MakesAnAllowanceAndPausesTheQuestion) {
  Fixture f;
  // Moves the clock off its start, so `since` below has to come from the moment of allowing and
  // not from the clock's first value.
  f.clock.advance(seconds(30));
  // The blanks around the command are there to be trimmed: the allowance's words below are "npm
  // test".
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking(" npm test "));
  const auto allowing = f.in.allow("ada", f.question("ada").id);
  ASSERT_TRUE(allowing);
  EXPECT_TRUE(allowing->is_new);
  EXPECT_EQ(allowing->key, 1);
  EXPECT_EQ(allowing->allowance.id, f.in.run_id() + "-a1");
  EXPECT_EQ(allowing->allowance.what, allow::What::command);
  EXPECT_EQ(allowing->allowance.words, "npm test");
  EXPECT_EQ(allowing->allowance.used, 0u);
  EXPECT_EQ(allowing->allowance.since, kStart + 30);
  EXPECT_FALSE(allowing->allowance.last_used);
  EXPECT_EQ(f.at("ada").allowances.size(), 1u);
  EXPECT_EQ(f.at("ada").paused, allowing->allowance.same);
  EXPECT_TRUE(f.in.due_allowed().empty());  // the handler answers this one

  // Allowing the same request again finds the allowance; no number is spent.
  const auto again = f.in.allow("ada", f.question("ada").id);
  EXPECT_FALSE(again->is_new);
  EXPECT_EQ(again->allowance.id, allowing->allowance.id);
  f.in.upsert(Origin::Yours, agent("%2", "bo"), asking("make"));
  // Allowance numbers run through the whole inbox, not per agent: ada holds a1, so bo's first one
  // is a2.
  EXPECT_EQ(f.in.allow("bo", f.question("bo").id)->allowance.id, f.in.run_id() + "-a2");
}

TEST(InboxAllow, RefusalsChangeNothing) {
  Fixture f;
  f.in.upsert(Origin::Yours, agent("%1", "ada"), asking());
  f.in.upsert(Origin::Yours, agent("%2", "bo"), std::nullopt);
  f.in.upsert(Origin::Elsewhere, agent("%3", "cy"), asking());
  question::Question form = asking();
  // With an ask in it the question is a form to fill in and no longer a request that could be
  // allowed, hence not_a_request for dee.
  form.ask = question::Ask{};
  f.in.upsert(Origin::Yours, agent("%4", "dee"), form);
  f.in.upsert(Origin::Yours, agent("%5", "eve"), asking());
  // A tool's request with nothing but its prompt would allow whatever comes under it.
  question::Question bare = asking();
  bare.command.reset();
  bare.subject.reset();
  bare.risk = rated(risk::RiskLevel::low);
  f.in.upsert(Origin::Yours, agent("%6", "fay"), bare);
  const std::string claimed = f.question("eve").id;
  ASSERT_TRUE(f.in.claim("eve", claimed));
  using inbox::Refusal;
  // Three ways to be stale come first: a target without an entry, an id that is not the one on
  // screen (ada's -q1 with a 9 added reads -q19), and an agent that waits on nothing. A claimed
  // question is answered instead, and the last three are refused for what they are or where they
  // run.
  struct Case {
    const char* target;
    std::string question;
    inbox::AllowRefusal refusal;
  } cases[] = {
      {"nobody", f.question("ada").id, Refusal::stale},
      {"ada", f.question("ada").id + "9", Refusal::stale},
      {"bo", f.question("ada").id, Refusal::stale},
      {"eve", claimed, Refusal::answered},
      {"cy", f.question("cy").id, allow::Refusal::elsewhere},
      {"dee", f.question("dee").id, allow::Refusal::not_a_request},
      {"fay", f.question("fay").id, allow::Refusal::prompt_only},
  };
  for (const auto& c : cases) EXPECT_EQ(f.in.allow(c.target, c.question).error(), c.refusal) << c.target;
  for (const auto& [key, entry] : f.in.entries()) {
    EXPECT_TRUE(entry.allowances.empty()) << entry.target;
    EXPECT_FALSE(entry.paused) << entry.target;
  }
  // Seven refusals came before this, yet the first allowance made is still a1, so a refusal uses
  // up no number.
  EXPECT_EQ(f.in.allow("ada", f.question("ada").id)->allowance.id, f.in.run_id() + "-a1");
}

TEST(InboxAllow, AnAllowanceBelongsToItsAgentAndKey) {
  Allowed f;
  f.ask("npm test");              // covered
  f.ask("npm test", "%2", "bo");  // another agent
  // The folder differs as well as the agent, which ask() has no parameter for, so the question is
  // read in directly.
  f.in.upsert(Origin::Vorn, agent("%3", "cy", AgentState::Working, "claude", "/src/other"), asking());
  f.ask("npm test --watch", "%4", "dee");
  EXPECT_EQ(f.due_targets(), (std::vector<std::string>{"ada"}));
  // Four questions are on screen, but ada's will be answered by its allowance, so bo, cy and dee
  // are the ones left for the person.
  EXPECT_EQ(f.in.waiting_count(), 3u);
  const auto due = f.in.due_allowed()[0];
  EXPECT_EQ(due.question, f.question("ada").id);
  EXPECT_EQ(due.allowance, f.allowing.allowance.id);
  EXPECT_EQ(due.same, f.allowing.allowance.same);
  EXPECT_EQ(due.key, 1);
}

TEST(InboxAllow, AnotherKindOfAgentStartsWithoutAllowances) {
  Allowed f;
  f.ask();
  // A false result leaves both a record and a pause, so the change of kind further down has all
  // three fields to clear: allowances, allowed and paused.
  f.in.note_allowed(f.in.due_allowed().at(0), false);
  ASSERT_TRUE(f.at("ada").allowed && f.at("ada").paused);
  f.in.upsert(Origin::Vorn, agent("%1", "ada", AgentState::Working, "claude"), asking());
  EXPECT_EQ(f.at("ada").allowances.size(), 1u);  // the same kind keeps them
  // Same origin, pane and name, but codex in place of claude: the entry stays and what was allowed
  // for the former agent must not pass to the new one.
  f.in.upsert(Origin::Vorn, agent("%1", "ada", AgentState::Working, "codex"), asking());
  const inbox::Entry& e = f.at("ada");
  EXPECT_TRUE(e.allowances.empty());
  EXPECT_FALSE(e.allowed);
  EXPECT_FALSE(e.paused);
}

// revoke takes the allowance's id alone, without the agent, and returns whether it took something
// away: false for a9, which was never made, and false for the same id the second time.
TEST(InboxAllow, Revoke) {
  Allowed f;
  f.ask();
  f.in.note_allowed(f.in.due_allowed().at(0), false);
  EXPECT_FALSE(f.in.revoke(f.in.run_id() + "-a9"));
  EXPECT_TRUE(f.in.revoke(f.allowing.allowance.id));
  EXPECT_TRUE(f.at("ada").allowances.empty());
  EXPECT_TRUE(f.at("ada").allowed);  // the record and the pause stay
  EXPECT_TRUE(f.at("ada").paused);
  EXPECT_FALSE(f.in.revoke(f.allowing.allowance.id));
}

TEST(InboxAllow, DueWaitsForTheQuietTimeThePauseAndTheRiskModel) {
  auto answered_ago = [](milliseconds ago) {
    return [=](Allowed& f) {
      // Writes the record by hand instead of through note_allowed, so no pause or use count comes
      // with it. Its allowance id "x" matches nothing and its wall time is 0: the quiet time is
      // measured from `when`, whichever allowance answered.
      f.in.find_mut("ada")->allowed = allow::Allowed{"x", "npm test", 0, f.clock.now()};
      f.clock.advance(ago);
    };
  };
  auto model_rates = [](risk::RiskLevel level) {
    // A rating from the model lifts the wait by itself, without note_rated; its level then
    // decides, as check lets the answer go and risky holds it.
    return [=](Allowed& f) { f.in.set_risk(f.question("ada").id, rated(level, risk::RiskSource::model)); };
  };
  // Each row changes one thing about a covered question. The two quiet-time rows fix the bound:
  // 1999 ms after an answer is too early, 2000 ms is due.
  struct Case {
    const char* name;
    bool noted;  // by the risk loop
    std::function<void(Allowed&)> setup;
    bool due;
  } cases[] = {
      {"covered", true, [](Allowed&) {}, true},
      {"hidden", true, [](Allowed& f) { f.in.hide("ada"); }, false},
      {"paused on its key", true, [](Allowed& f) { f.in.find_mut("ada")->paused = f.allowing.allowance.same; }, false},
      {"answered 1.999 s ago", true, answered_ago(milliseconds(1999)), false},
      {"answered 2 s ago", true, answered_ago(milliseconds(2000)), true},
      {"rules' rating, the model not asked yet", false, [](Allowed&) {}, false},
      {"rated by the model", false, model_rates(risk::RiskLevel::check), true},
      {"raised to risky by the model", false, model_rates(risk::RiskLevel::risky), false},
  };
  for (const auto& c : cases) {
    // A new fixture for each row, since a pause, a hidden agent or a moved clock would carry over
    // into the next.
    Allowed f;
    f.ask("npm test", "%1", "ada", c.noted);
    c.setup(f);
    EXPECT_EQ(f.due_targets(), c.due ? std::vector<std::string>{"ada"} : std::vector<std::string>{}) << c.name;
  }
}

TEST(InboxAllow, AQuestionWithoutACommandDoesNotWaitForTheModel) {
  question::Question edit = asking();
  // The model's rating is awaited for commands. This edit is named by its subject and file
  // instead, so nothing below calls note_rated.
  edit.command.reset();
  edit.subject = "Edit file";
  edit.file = "src/a.rs";
  Fixture f;
  f.in.upsert(Origin::Vorn, agent("%1", "ada"), edit);
  f.in.set_risk(f.question("ada").id, rated(risk::RiskLevel::low));  // a rules' rating
  ASSERT_TRUE(f.in.allow("ada", f.question("ada").id));
  // allow paused the question; taking it down and putting it back lifts that. The rating is then
  // set again on the id the returned question has.
  f.in.set_question(Origin::Vorn, "%1", std::nullopt);
  f.in.set_question(Origin::Vorn, "%1", edit);
  f.in.set_risk(f.question("ada").id, rated(risk::RiskLevel::low));
  EXPECT_EQ(f.in.due_allowed().size(), 1u);
}

TEST(InboxAllow, NoteAllowed) {
  Allowed f;
  f.ask();
  f.clock.advance(seconds(10));
  const inbox::Due due = f.in.due_allowed().at(0);

  // true says the question left the screen after the key was pressed: the use is counted and no
  // pause is set.
  f.in.note_allowed(due, true);
  const inbox::Entry& e = f.at("ada");
  EXPECT_EQ(e.allowances[0].used, 1u);
  EXPECT_EQ(e.allowances[0].last_used, kStart + 10);
  ASSERT_TRUE(e.allowed);
  EXPECT_EQ(e.allowed->allowance, due.allowance);
  EXPECT_EQ(e.allowed->words, "npm test");
  EXPECT_EQ(e.allowed->at, kStart + 10);
  EXPECT_EQ(e.allowed->when, f.clock.now());
  EXPECT_FALSE(e.paused);
  EXPECT_TRUE(f.in.due_allowed().empty());  // quiet time

  // Pressed, but the question stayed: it needs the person now.
  f.clock.advance(seconds(2));
  // The use is counted on a failure too, as the key was pressed. What differs from the call above
  // is the pause, which turns the question over to the person.
  f.in.note_allowed(due, false);
  EXPECT_EQ(f.at("ada").allowances[0].used, 2u);
  EXPECT_EQ(f.at("ada").paused, due.same);
  EXPECT_TRUE(f.at("ada").needs_you());
  // Five seconds is well past the two of quiet time, so the pause alone must be keeping the
  // question back.
  f.clock.advance(seconds(5));
  EXPECT_TRUE(f.in.due_allowed().empty());

  // Revoked meanwhile: only the pause; gone: nothing.
  f.in.find_mut("ada")->paused.reset();
  f.in.revoke(due.allowance);
  f.in.note_allowed(due, false);
  EXPECT_EQ(f.at("ada").paused, due.same);
  // The clock stands at kStart + 17 by now (10 + 2 + 5), so a time of kStart + 12 shows that the
  // revoked allowance wrote no new record.
  EXPECT_EQ(f.at("ada").allowed->at, kStart + 12);
  inbox::Due elsewhere = due;
  elsewhere.target = "nobody";
  // No entry has this target, and the call has to return quietly: an agent may be gone by the time
  // its answer is recorded.
  f.in.note_allowed(elsewhere, false);
}

// The allowance loop sleeps until the inbox tells it a change came or
// until the time this gives.
TEST(InboxAllow, AQuestionAskedAgainInTheQuietTimeIsDueWhenItEnds) {
  Allowed f;
  f.ask();
  EXPECT_FALSE(f.in.next_allowed_at());  // due now, not later
  f.in.note_allowed(f.in.due_allowed().at(0), true);
  // The quiet time runs from the recorded answer, not from the question's return, so 1.5 s of it
  // are left when ada asks again after 500 ms.
  const auto quiet_ends = f.clock.now() + seconds(2);
  f.in.upsert(Origin::Vorn, agent("%1", "ada"), std::nullopt);
  f.clock.advance(milliseconds(500));
  f.ask("npm test", "%1", "ada", false);
  EXPECT_FALSE(f.in.next_allowed_at());  // it waits for the model's rating first
  f.in.note_rated(f.question("ada").id);
  EXPECT_EQ(f.in.next_allowed_at(), quiet_ends);
  // 500 + 1499 = 1999 ms since the answer, one short of the end; the next millisecond makes the
  // question due.
  f.clock.advance(milliseconds(1499));
  EXPECT_TRUE(f.in.due_allowed().empty());
  f.clock.advance(milliseconds(1));
  EXPECT_EQ(f.due_targets(), std::vector<std::string>{"ada"});
  EXPECT_FALSE(f.in.next_allowed_at());
}

TEST(InboxAllow, EveryChangeThatMayMakeAnAnswerDueIsHeard) {
  Allowed f;
  // Each loop that acts on changes hears every one.
  int heard = 0, heard_too = 0;
  f.in.on_change([&] { ++heard; });
  f.in.on_change([&] { ++heard_too; });
  // The rows run in order on one fixture and build on each other: the ones that look up ada's
  // question need the first, and showing the agent needs the hiding before it. The pause row makes
  // no other call to announce itself, so asking for the entry with find_mut must count as a
  // change.
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"a question read in", [&] { f.ask("npm test", "%1", "ada", false); }},
      {"its rating noted", [&] { f.in.note_rated(f.question("ada").id); }},
      {"its risk set", [&] { f.in.set_risk(f.question("ada").id, rated(risk::RiskLevel::low)); }},
      {"a pause", [&] { f.in.find_mut("ada")->paused = f.allowing.allowance.same; }},
      {"another question on screen", [&] { f.in.set_question(Origin::Vorn, "%1", asking("npm run build")); }},
      {"an allowance made", [&] { (void)f.in.allow("ada", f.question("ada").id); }},
      {"the agent hidden", [&] { f.in.hide("ada"); }},
      {"shown again", [&] { f.in.unhide("ada"); }},
      {"explaining switched", [&] { f.in.set_explaining(true); }},
  };
  for (const auto& [what, change] : changes) {
    const int before = heard, before_too = heard_too;
    change();
    // Greater, not exactly one more: a change may be announced several times, but a loop that
    // sleeps until it is told must not miss it.
    EXPECT_GT(heard, before) << what;
    EXPECT_GT(heard_too, before_too) << what;
  }
  // The quiet sweeps' re-reading of an unchanged screen is no change.
  const int before = heard;
  // The table left "npm run build" on ada's screen, so this reading matches the entry in every
  // part.
  f.in.upsert(Origin::Vorn, agent("%1", "ada"), asking("npm run build"));
  EXPECT_EQ(heard, before);
}

TEST(InboxAllow, APauseLastsWhileTheSameKeyIsOnScreen) {
  Allowed f;
  f.ask();
  f.in.find_mut("ada")->paused = f.allowing.allowance.same;
  // The steps share one fixture. The pause hangs on the request's key and not on the question's
  // id, so it outlives the new id in the second step and ends when "make" takes the screen in the
  // third.
  struct Step {
    const char* name;
    bool claim_first;  // so the question read again gets a new id
    std::string command;
    bool paused;
  } steps[] = {
      {"same question read again", false, "npm test", true},
      {"same key, a new id", true, "npm test", true},
      {"another key", false, "make", false},
  };
  for (const auto& s : steps) {
    if (s.claim_first) {
      ASSERT_TRUE(f.in.claim("ada", f.question("ada").id));
    }
    f.ask(s.command);
    EXPECT_EQ(f.at("ada").paused.has_value(), s.paused) << s.name;
  }
  // The last step ended the pause, so it is set again by hand to see it go when the screen shows
  // no question at all.
  f.in.find_mut("ada")->paused = f.allowing.allowance.same;
  f.in.set_question(Origin::Vorn, "%1", std::nullopt);
  EXPECT_FALSE(f.at("ada").paused);
}

TEST(InboxAllow, ReadsWaiting) {
  Fixture f;
  auto put = [&](Origin origin, const char* pane, const char* name, std::optional<std::string> command) {
    f.in.upsert(origin, agent(pane, name),
                command ? std::optional<question::Question>(asking(*command)) : std::nullopt);
  };
  put(Origin::Yours, "%1", "reads-a", "cat README.md");
  put(Origin::Yours, "%2", "writes", "rm README.md");
  put(Origin::Elsewhere, "%3", "outside", "cat README.md");
  put(Origin::Vorn, "%4", "reads-b", "ls -la");
  put(Origin::Vorn, "%5", "idle", std::nullopt);
  put(Origin::Vorn, "%6", "covered", "cat notes.txt");
  ASSERT_TRUE(f.in.allow("covered", f.question("covered").id));
  f.in.set_question(Origin::Vorn, "%6", std::nullopt);
  // Back on screen without the pause, so it is the allowance that keeps this read off the list:
  // the person need not allow again what already stands allowed.
  f.in.set_question(Origin::Vorn, "%6", asking("cat notes.txt"));
  put(Origin::Vorn, "%7", "checked", "cat secrets.txt");
  // The command is a cat like the listed one, but the model's check rating outweighs that and
  // keeps it out.
  f.in.set_risk(f.question("checked").id, rated(risk::RiskLevel::check, risk::RiskSource::model));

  const auto listed = f.in.listed();
  std::vector<nlohmann::json> reads;
  // Turned into JSON so that one comparison covers the member names, the values and the order,
  // reads-a before reads-b.
  for (const auto& r : f.in.reads_waiting(listed)) reads.push_back(r);
  EXPECT_EQ(
      reads,
      (std::vector<nlohmann::json>{
          {{"target", "reads-a"}, {"question", f.question("reads-a").id}, {"key", 1}, {"command", "cat README.md"}},
          {{"target", "reads-b"}, {"question", f.question("reads-b").id}, {"key", 1}, {"command", "ls -la"}}}));
}

TEST(InboxAllow, StandardRulesRateQuestionsAndFindReads) {
  // Built without arguments, so both the ratings and the finding of reads rest on the rules an
  // inbox has by default.
  inbox::Inbox in;
  in.upsert(Origin::Yours, agent("%1", "reads"), asking("cat README.md"));
  in.upsert(Origin::Yours, agent("%2", "lists"), asking("ls -la"));
  in.upsert(Origin::Yours, agent("%3", "wipes"), asking("rm -rf build"));
  const auto& wipes = *in.find("wipes")->question;
  ASSERT_TRUE(wipes.risk);
  EXPECT_EQ(wipes.risk->source, risk::RiskSource::rules);
  // Any level but low will do, which leaves the standard rules free to grade the command without
  // breaking this test.
  EXPECT_NE(wipes.risk->level, risk::RiskLevel::low);
  std::vector<std::string> targets;
  for (const auto& r : in.reads_waiting(in.listed())) targets.push_back(r.target);
  // Sorted because the order of the reads is not what is tested here.
  std::ranges::sort(targets);
  EXPECT_EQ(targets, (std::vector<std::string>{"lists", "reads"}));
}

}  // namespace
