// The rules of an entry's description: needing the person, turns, stuck
// signs, the last request, project and place, from hand-made entries and
// summaries.
#include <gtest/gtest.h>

#include "support/inbox_fixture.h"
#include "describing/described.h"

namespace {

using describing::Facts;
using Json = nlohmann::json;
using panex::AgentState;

// The tests hand in this fixed instant as the current time and never read a clock, so expected
// texts can be written out by hand: five minutes before it is 07:55:00, ten minutes before it is
// 07:50:00.
constexpr std::uint64_t kNow = 1'800'000'000'000;  // 2027-01-15T08:00:00Z
constexpr std::uint64_t kMinute = 60'000;

// The wait of 30 minutes is longer than the ten that count as quiet, so by default the entry's own
// wait never hides a no_progress sign. A test that wants a recent change sets waited_ms itself.
inbox::Entry entry(AgentState reported, std::optional<question::Question> question = std::nullopt,
                   panex::Origin origin = panex::Origin::Vorn) {
  return inbox::Entry{.origin = origin,
                      .pane_id = "%1",
                      .target = "ann",
                      .kind = "claude",
                      .cwd = "/src/app",
                      .reported = reported,
                      .question = std::move(question),
                      .waited_ms = 30 * kMinute};
}

// Starts from the entry's own JSON and lets describe() add to that same object, so the result
// holds the inbox's keys and the described ones together.
Json described(const inbox::Entry& e, const Facts& facts, std::uint64_t now = kNow) {
  Json object = e;
  describing::describe(e, facts, e.waited_ms, now, object);
  return object;
}

// A summary of an agent busy for a while: last event 2 minutes ago.
session::Summary busy() {
  // The baseline shows no stuck sign: quiet for 2 minutes, 5 minutes into its turn, no repeated
  // error and no past turns. A test changes only the field it is about, so a sign that appears
  // comes from that change.
  session::Summary s;
  s.latest_ms = kNow - 2 * kMinute;
  s.turn_started_ms = kNow - 5 * kMinute;
  // The same instant as turn_started_ms, written by hand. Changing one does not change the other,
  // so a test that compares turn_started must keep both in step.
  s.turn_started = "2027-01-15T07:55:00Z";
  s.title = "Fix the build";
  s.activity = "running npm test";
  s.last_said = "Running the tests now.";
  s.step = session::Step{session::Doing::run, "npm test", 2};
  s.changed = 3;
  return s;
}

TEST(ServiceDescribed, StuckSigns) {
  // Each case gets its own changed copy of busy(). The parameter is auto because every lambda
  // passed in has a type of its own.
  auto with = [](auto change) {
    session::Summary s = busy();
    change(s);
    return s;
  };
  // Three past turns are enough to tell a usual length; the last case shows that two are not.
  const std::vector<std::uint64_t> ten_minutes(3, 10 * kMinute), twenty_minutes(3, 20 * kMinute);
  struct Case {
    const char* what;
    session::Summary summary;
    Json stuck;
  } cases[] = {
      {"busy", busy(), nullptr},
      {"same error thrice, just now",
       with([](auto& s) {
         // The first number is how often the error came, the second how many steps ago it last
         // did. Three times is the least that counts, and nine steps back still counts where ten
         // does not.
         s.same_error = session::SameError{3, 0};
       }),
       {{"why", "same_error"}, {"count", 3}}},
      {"same error wins over a long quiet",
       with([](auto& s) {
         s.same_error = session::SameError{4, 9};
         // Forty quiet minutes would give no_progress on their own, so this fails if the two signs
         // are checked in the other order.
         s.latest_ms = kNow - 40 * kMinute;
       }),
       {{"why", "same_error"}, {"count", 4}}},
      {"same error ten steps back", with([](auto& s) {
         s.same_error = session::SameError{5, 10};
       }),
       nullptr},
      {"same error twice", with([](auto& s) {
         s.same_error = session::SameError{2, 0};
       }),
       nullptr},
      {"quiet exactly ten minutes",
       with([](auto& s) { s.latest_ms = kNow - 10 * kMinute; }),
       {{"why", "no_progress"}, {"since", "2027-01-15T07:50:00.000Z"}}},
      {"quiet a millisecond less", with([](auto& s) { s.latest_ms = kNow - 10 * kMinute + 1; }), nullptr},
      {"a helper wrote lately", with([](auto& s) {
         // The latest sign of life decides: the agent's 40 minutes are outweighed by its helper's
         // write one minute ago.
         s.latest_ms = kNow - 40 * kMinute;
         s.helpers_written_ms = kNow - kMinute;
       }),
       nullptr},
      {"usual turn 10 min, 45 min in",
       with([&](auto& s) {
         s.turn_ms = ten_minutes;
         // Four times the usual 10 minutes would be 40, yet the sign starts at 45: a short usual
         // turn doesn't pull the limit lower. latest_ms stays at 2 minutes ago, so no_progress
         // can't answer first.
         s.turn_started_ms = kNow - 45 * kMinute;
       }),
       {{"why", "long_run"}}},
      {"usual turn 10 min, just under 45 min in", with([&](auto& s) {
         s.turn_ms = ten_minutes;
         s.turn_started_ms = kNow - 45 * kMinute + 1;
       }),
       nullptr},
      {"usual turn 20 min, 80 min in",
       with([&](auto& s) {
         s.turn_ms = twenty_minutes;
         // With a usual turn of 20 minutes the limit has grown past 45: 80 minutes, four times the
         // usual, is a long run and 79 is not.
         s.turn_started_ms = kNow - 80 * kMinute;
       }),
       {{"why", "long_run"}}},
      {"usual turn 20 min, 79 min in", with([&](auto& s) {
         s.turn_ms = twenty_minutes;
         s.turn_started_ms = kNow - 79 * kMinute;
       }),
       nullptr},
      {"two past turns only", with([](auto& s) {
         s.turn_ms = {kMinute, kMinute};
         // 300 minutes against turns of one minute would be far over any limit above, so only the
         // number of past turns keeps this from being a long run.
         s.turn_started_ms = kNow - 300 * kMinute;
       }),
       nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(described(entry(AgentState::Working), {.summary = c.summary})["stuck"], c.stuck) << c.what;
  }
  // The entry's own wait counts as progress: it changed 5 minutes ago.
  auto recent = entry(AgentState::Working);
  recent.waited_ms = 5 * kMinute;
  EXPECT_EQ(described(recent, {.summary = with([](auto& s) { s.latest_ms = kNow - 40 * kMinute; })})["stuck"], nullptr);
}

TEST(ServiceDescribed, AWorkingAgentInItsTurn) {
  Json d = described(entry(AgentState::Working), {.summary = busy()});
  EXPECT_EQ(d["needs_you"], false);
  EXPECT_EQ(d["label"], "Working");
  EXPECT_EQ(d["title"], "Fix the build");
  EXPECT_EQ(d["activity"], "running npm test");
  EXPECT_EQ(d["last_said"], "Running the tests now.");
  EXPECT_EQ(d["changed"], 3);
  // The extra parentheses are needed: the preprocessor would take the commas inside the braces as
  // separators of the macro's arguments.
  EXPECT_EQ(d["step"], (Json{{"doing", "run"}, {"what", "npm test"}, {"count", 2}}));
  EXPECT_EQ(d["turn_started"], "2027-01-15T07:55:00Z");
  EXPECT_EQ(d["stuck"], nullptr);
  EXPECT_EQ(d["waiting_reply"], nullptr);
  // The summary does have a latest_ms, but quiet_since is told only between turns, not for an
  // agent at work.
  EXPECT_EQ(d["quiet_since"], nullptr);
  EXPECT_EQ(d["asked"], nullptr);
}

TEST(ServiceDescribed, ABlockedAgentNeedsThePerson) {
  // Runs once without a question and once with one: being blocked is enough to need the person,
  // whether or not the inbox knows what is asked.
  for (auto question : {std::optional<question::Question>(), std::optional(inbox_fixture::asking())}) {
    // The summary is filled so that each key checked for null below would have something to show
    // in another state: a mode, a step, a turn start, a long quiet and a reply. The nulls
    // therefore come from the blocked state and not from missing data.
    session::Summary s = busy();
    s.mode = "auto";
    s.latest_ms = kNow - 40 * kMinute;
    s.waiting_reply = session::Reply{"Shall I?", {}, session::ReplyFrom::words};
    Json d = described(entry(AgentState::Blocked, question), {.summary = s});
    EXPECT_EQ(d["needs_you"], true);
    EXPECT_EQ(d["label"], "Needs you");
    for (const char* key : {"asks_rarely", "step", "turn_started", "stuck", "waiting_reply", "quiet_since"})
      EXPECT_EQ(d[key], nullptr) << key;
    EXPECT_EQ(d["title"], "Fix the build");
  }
}

TEST(ServiceDescribed, BetweenTurns) {
  session::Summary s;
  s.latest_ms = kNow - 3 * kMinute;
  s.waiting_reply = session::Reply{"Shall I push?", {"Yes", "No"}, session::ReplyFrom::words};
  // Set on purpose: an idle agent has a last step in its summary, but the description must not
  // show it as going on.
  s.step = session::Step{session::Doing::edit, "main.cpp", 1};
  Json d = described(entry(AgentState::Idle), {.summary = s});
  EXPECT_EQ(d["label"], "Idle");
  // A number in milliseconds, unlike the "since" of a stuck sign, which is a text.
  EXPECT_EQ(d["quiet_since"], kNow - 3 * kMinute);
  EXPECT_EQ(d["waiting_reply"], (Json{{"question", "Shall I push?"}, {"choices", {"Yes", "No"}}, {"from", "words"}}));
  EXPECT_EQ(d["step"], nullptr);
  // Without a summary the entry's own wait tells since when it is quiet.
  Json bare = described(entry(AgentState::Done), {});
  EXPECT_EQ(bare["quiet_since"], kNow - 30 * kMinute);
  // A missing count of changes reads as 0, while a missing title is null.
  EXPECT_EQ(bare["changed"], 0);
  EXPECT_EQ(bare["title"], nullptr);
}

TEST(ServiceDescribed, AsksRarelyByPermissionMode) {
  struct Case {
    std::optional<std::string> mode;
    Json word;
  } cases[] = {{"auto", "auto"},
               {"bypassPermissions", "bypass"},
               {"acceptEdits", "accept_edits"},
               {"default", nullptr},
               {std::nullopt, nullptr}};
  // An unknown mode and the default one give the same null, since neither lets the agent go on
  // without asking.
  for (const auto& c : cases) {
    session::Summary s;
    s.mode = c.mode;
    EXPECT_EQ(described(entry(AgentState::Working), {.summary = s})["asks_rarely"], c.word) << c.mode.value_or("-");
  }
}

TEST(ServiceDescribed, AWaitingTalkMessageAndTheLastRequest) {
  session::Summary s;
  s.asked = "clean up the build";
  s.turn_started_ms = kNow - kMinute;
  const agent_view::TaskWords task{"the task's words", 1'700'000'000'000};

  // The agent is idle, so talk_waits alone makes it need the person. Summary and task both hold a
  // request here, and the summary's wins, with the start of its turn as the time.
  Json from_summary = described(entry(AgentState::Idle), {.summary = s, .talk_waits = true, .task = task});
  EXPECT_EQ(from_summary["needs_you"], true);
  EXPECT_EQ(from_summary["label"], "Needs you");
  EXPECT_EQ(from_summary["asked"], (Json{{"text", "clean up the build"}, {"at", kNow - kMinute}}));

  // With no summary the task's words stand in, along with the task's own time.
  Json from_task = described(entry(AgentState::Idle), {.talk_waits = true, .task = task});
  EXPECT_EQ(from_task["asked"], (Json{{"text", "the task's words"}, {"at", 1'700'000'000'000}}));
  Json no_time = described(entry(AgentState::Idle), {.talk_waits = true, .task = agent_view::TaskWords{"words", {}}});
  EXPECT_EQ(no_time["asked"], (Json{{"text", "words"}, {"at", nullptr}}));

  // Nobody is asked anything while nothing waits for the person.
  Json idle = described(entry(AgentState::Idle), {.summary = s, .task = task});
  EXPECT_EQ(idle["needs_you"], false);
  EXPECT_EQ(idle["label"], "Idle");
  EXPECT_EQ(idle["asked"], nullptr);
}

TEST(ServiceDescribed, ProjectPartAndPlace) {
  Facts facts{
      .project = session::Project{"app", "/src/app"}, .branch = "main", .mark = conductor::Mark{"r1", "Ship it", 2, 3}};
  Json mine = described(entry(AgentState::Idle), facts);
  EXPECT_EQ(mine["project"], "app");
  EXPECT_EQ(mine["root"], "/src/app");
  EXPECT_EQ(mine["branch"], "main");
  EXPECT_EQ(mine["conductor"], (Json{{"run", "r1"}, {"goal", "Ship it"}, {"part", 2}, {"of", 3}}));
  // Tests for absence with contains(), because indexing a Json that isn't const adds a missing key
  // as null, and the check could then no longer tell absent from null.
  EXPECT_FALSE(mine.contains("app"));
  EXPECT_FALSE(mine.contains("waiting_for"));

  Json bare = described(entry(AgentState::Idle), {});
  for (const char* key : {"project", "root", "branch"}) EXPECT_EQ(bare[key], nullptr) << key;
  EXPECT_FALSE(bare.contains("conductor"));

  // The same kind of entry from outside the pane server, first with nothing known of its place,
  // then with a known one.
  const auto outside = entry(AgentState::Idle, std::nullopt, panex::Origin::Elsewhere);
  Json unknown = described(outside, {.summary = busy()});
  EXPECT_EQ(unknown["app"], nullptr);
  EXPECT_EQ(unknown["waiting_for"], nullptr);
  EXPECT_EQ(unknown["title"], "Fix the build");
  Json known = described(
      outside,
      {.summary = busy(), .known = elsewhere::Known{.place = "iTerm", .waiting_for = "approval", .name = "deploy"}});
  EXPECT_EQ(known["app"], "iTerm");
  EXPECT_EQ(known["waiting_for"], "approval");
  // The known name takes the place of the summary's title, which was "Fix the build" just above.
  EXPECT_EQ(known["title"], "deploy");
}

}  // namespace
