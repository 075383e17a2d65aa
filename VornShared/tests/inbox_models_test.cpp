/*
 * Decodes JSON into the inbox models and checks what is read, what falls back to a default and
 * what makes decoding fail. Most entry tests start from one small valid entry, overlay a few keys
 * and decode the result, so a row shows just what differs. Two kinds of failure are kept apart:
 * some optional keys are dropped when unreadable, while others fail the entry and with it the
 * whole list. The rest covers the English lines built from a stuck entry and the words for
 * permission modes.
 */
#include "vornshared/models/inbox_list.h"

#include "vornshared/runtime/bundle.h"
#include "main_bundle.h"

#include <gtest/gtest.h>

using namespace VornShared;
using namespace std::chrono;
using Json = nlohmann::json;

namespace {

Json entry(Json extra = Json::object()) {
  Json e = Json::parse(R"({"origin": "vorn", "pane_id": "%3", "target": "w1", "kind": "claude", "cwd": null,
      "reported": "working", "question": null, "waited_ms": 1200, "unread": false})");
  // update replaces whole top-level values and does not merge nested objects. A null in extra is
  // stored as null, not taken as a removal, which lets a row test null apart from a missing key.
  e.update(extra);
  return e;
}

Json list(Json entries) { return {{"entries", entries}, {"waiting", 0}}; }

std::expected<Entry, DecodeError> decodeEntry(Json extra) { return decode<Entry>(entry(std::move(extra))); }

// A question with no choices is still valid, but confidence can't be left out: a later row shows
// that its absence fails the list.
const Json kQuestion = Json::parse(R"({"id": "q1", "choices": [], "confidence": "certain"})");

}  // namespace

TEST(ModelInbox, DecodesAFullEntry) {
  auto got = decodeEntry(Json::parse(R"({
    "cwd": "/src/app", "needs_you": false, "label": "Working", "title": "Fix login", "activity": "Editing",
    "changed": 3, "last_said": "Done.", "project": "app", "branch": "main", "root": "/src/app", "app": null,
    "waiting_for": "tests", "step": {"doing": "look_up", "what": "docs", "count": 2},
    "turn_started": "2026-01-02T03:04:05.678Z", "can_allow": {"what": "command", "words": "run tests"},
    "allowances": [{"id": "r-a1", "what": "command", "words": "npm test", "used": 2, "since": 1700000000, "last_used": null}],
    "allowed": {"allowance": "r-a1", "words": "npm test", "at": 1700000001},
    "stuck": {"why": "same_error", "count": 3}, "asks_rarely": "accept_edits",
    "conductor": {"run": "c1", "goal": "Split", "part": 2, "of": 3},
    "mark": {"mark_id": "m1", "state": "moving"}, "moved": {"mark_id": "m1", "state": "running"},
    "quiet_since": 1700000000000, "waiting_reply": {"question": "Go on?", "choices": ["Yes"], "from": "words"},
    "asked": {"text": "Fix login", "at": 1700000000500}, "launches": [1]})"));
  // The streamed error is evaluated only when the assertion fails, so error() is not called on a
  // good value.
  ASSERT_TRUE(got) << got.error().description();
  EXPECT_EQ(got->id(), "vorn:w1");
  EXPECT_EQ(got->paneId, "%3");
  // Comes from the base entry, since the overlay does not mention waited_ms.
  EXPECT_EQ(got->waitedMs, 1200u);
  EXPECT_FALSE(got->needsYou);
  EXPECT_EQ(got->step, (Step{Step::Doing::lookUp, "docs", 2}));
  EXPECT_EQ(got->turnStarted, Date{sys_days{2026y / 1 / 2} + 3h + 4min + 5s + 678ms});
  EXPECT_EQ(got->allowances.at(0).lastUsed, std::nullopt);
  // This time stays a plain number of seconds, while quiet_since and asked.at are milliseconds and
  // become a Date: 1700000000000 is 14 November 2023, 22:13:20 UTC.
  EXPECT_EQ(got->allowed->at, 1700000001);
  EXPECT_EQ(got->stuck, (Stuck{Stuck::Why::sameError, 3}));
  EXPECT_EQ(got->asksRarely, AsksRarely::acceptEdits);
  EXPECT_EQ(got->conductor, (ConductorMark{"c1", "Split", 2, 3}));
  EXPECT_TRUE(got->mark->isHeld());
  EXPECT_EQ(got->moved->state, "running");
  EXPECT_EQ(got->quietSince, Date{sys_days{2023y / 11 / 14} + 22h + 13min + 20s});
  EXPECT_EQ(got->waitingReply->from, WaitingReply::From::words);
  EXPECT_EQ(got->asked, (Asked{"Fix login", Date{milliseconds{1700000000500}}}));
}

TEST(ModelInbox, DefaultsOfAnEntry) {
  auto got = decodeEntry(Json::object());
  ASSERT_TRUE(got);
  EXPECT_EQ(got->label, "");
  EXPECT_FALSE(got->unread);
  EXPECT_EQ(got->changed, 0);
  EXPECT_TRUE(got->allowances.empty());
  EXPECT_EQ(got->step, std::nullopt);
  EXPECT_EQ(got->turnStarted, std::nullopt);
}

TEST(ModelInbox, NeedsYouWhenTheServiceDoesNotSay) {
  // The braces matter: {{\"needs_you\", true}} is an object with one key, while {\"needs_you\",
  // true} would be an array of two. A needs_you of true or false wins, even false with a question
  // open. When it is missing or null, a question or a blocked report means yes.
  struct Case {
    Json extra;
    bool needsYou;
  } cases[] = {
      {{{"question", kQuestion}}, true},
      {{{"reported", "blocked"}}, true},
      {{{"reported", "working"}}, false},
      {{{"question", kQuestion}, {"needs_you", false}}, false},
      {{{"reported", "blocked"}, {"needs_you", nullptr}}, true},
      {{{"needs_you", true}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeEntry(c.extra)->needsYou, c.needsYou) << c.extra;
}

TEST(ModelInbox, TolerantKeysDropWhatTheyCantRead) {
  // An unreadable value here costs its own key and the entry still decodes. In the asked row the
  // loss is smaller still: the text stays and just the time goes.
  struct Case {
    Json extra;
    std::function<bool(const Entry&)> dropped;
  } cases[] = {
      {{{"step", {{"doing", "dance"}, {"count", 1}}}}, [](const Entry& e) { return !e.step; }},
      {{{"allowances", "none"}}, [](const Entry& e) { return e.allowances.empty(); }},
      {{{"allowances", Json::parse(R"([{"id": "a", "what": "x", "used": 1, "since": 1}])")}},
       [](const Entry& e) { return e.allowances.empty(); }},
      {{{"quiet_since", -5}}, [](const Entry& e) { return !e.quietSince; }},
      {{{"quiet_since", "1700000000000"}}, [](const Entry& e) { return !e.quietSince; }},
      {{{"stuck", {{"why", "bored"}}}}, [](const Entry& e) { return !e.stuck; }},
      {{{"asks_rarely", "sometimes"}}, [](const Entry& e) { return !e.asksRarely; }},
      {{{"conductor", {{"run", "c1"}}}}, [](const Entry& e) { return !e.conductor; }},
      {{{"mark", {{"mark_id", 7}, {"state", "ready"}}}}, [](const Entry& e) { return !e.mark; }},
      {{{"moved", {{"mark_id", "m1"}, {"at", "noon"}}}}, [](const Entry& e) { return !e.moved; }},
      {{{"asked", {{"text", "x"}, {"at", "noon"}}}}, [](const Entry& e) { return e.asked && !e.asked->at; }},
      {{{"turn_started", "2026-01-02"}}, [](const Entry& e) { return !e.turnStarted; }},
      {{{"can_allow", {{"what", "x"}}}}, [](const Entry& e) { return !e.canAllow; }},
  };
  for (const auto& c : cases) {
    auto got = decodeEntry(c.extra);
    ASSERT_TRUE(got) << c.extra << ": " << got.error().description();
    EXPECT_TRUE(c.dropped(*got)) << c.extra;
  }
}

TEST(ModelInbox, AnyEntryFailingFailsTheList) {
  // The bad entry is second, so the path must say entries[1]. Paths use the field names, such as
  // waitedMs, not the JSON keys, and a null target counts as missing. Compare turn_started: text
  // that is no time was dropped above, but a number is the wrong type and fails.
  struct Case {
    Json extra;
    const char* description;
  } cases[] = {
      {{{"reported", "sleeping"}},
       "entries[1].reported \"sleeping\" is not one of idle, working, blocked, done, unknown"},
      {{{"origin", "cloud"}}, "entries[1].origin \"cloud\" is not one of yours, vorn, elsewhere"},
      {{{"waited_ms", -1}}, "entries[1].waitedMs expects a whole number of at least 0, found -1"},
      {{{"waited_ms", 1.5}}, "entries[1].waitedMs expects a whole number of at least 0, found 1.5"},
      {{{"turn_started", 1767323045}}, "entries[1].turnStarted expects a string, found a number"},
      {{{"question", {{"id", "q"}, {"choices", Json::array()}}}}, "entries[1].question.confidence is missing"},
      {{{"target", nullptr}}, "entries[1].target is missing"},
      {{{"label", 5}}, "entries[1].label expects a string, found a number"},
  };
  for (const auto& c : cases) {
    // Two objects in braces become a JSON array; nlohmann makes an object only when every element
    // is a pair that starts with a string.
    auto got = decode<InboxList>(list({entry(), entry(c.extra)}));
    ASSERT_FALSE(got) << c.extra;
    EXPECT_EQ(got.error().description(), c.description);
  }
}

TEST(ModelInbox, TimeStampTexts) {
  EXPECT_TRUE(Step::date("2026-01-02T03:04:05.678Z"));
  // The offset is taken off to reach UTC, so 03:04:05+01:00 is 02:04:05. A bare day, or a space
  // where the T belongs, is refused.
  EXPECT_EQ(Step::date("2026-01-02T03:04:05+01:00"), Date{sys_days{2026y / 1 / 2} + 2h + 4min + 5s});
  EXPECT_FALSE(Step::date("2026-01-02"));
  EXPECT_FALSE(Step::date("2026-01-02 03:04:05Z"));
}

TEST(ModelInbox, ListAndItsOptionalParts) {
  auto bare = decode<InboxList>(list(Json::array()));
  ASSERT_TRUE(bare);
  // A missing list stays nullopt, which differs from the empty list that \"moves\": [] gives
  // below.
  EXPECT_EQ(bare->moves, std::nullopt);
  EXPECT_EQ(bare->reads, std::nullopt);

  auto full = decode<InboxList>(Json::parse(R"({"entries": [], "waiting": 2, "moves": [],
      "launches": [{"name": "x"}], "setup": {}, "home": "/home/me", "talk_waiting": 1,
      "talk_changes": [{"thread": "t1", "line": "w1 asked w2", "changes": null}],
      "talk": {"waiting": [], "threads": []},
      "overlaps": [{"id": "o1", "agents": ["w1", "w2"], "files": [{"name": "a.c", "path": "/src/a.c"}],
                    "pending": ["w2"], "wait": [{"agent": "w2", "words": "wait for w1"}]}],
      "reads": [{"target": "w1", "question": "q1", "key": 1, "command": "cat a"},
                {"target": "w2", "question": "q2", "key": 1, "command": "cat b"}]})"));
  ASSERT_TRUE(full) << full.error().description();
  EXPECT_EQ(full->moves, std::vector<AgentMove>{});
  // The null changes in the JSON compares equal to a TalkChange built without that field.
  EXPECT_EQ(full->talkChanges->at(0), (TalkChange{"t1", "w1 asked w2"}));
  EXPECT_EQ(full->talk, TalkNow{});
  EXPECT_EQ(full->overlaps->at(0).wait.at(0), (OverlapWait{"w2", "wait for w1"}));
  // A read is identified by its question, not by its target.
  EXPECT_EQ(full->reads->at(1).id(), "q2");

  // Moves and reads are not forgiving like the optional keys of an entry: one unknown state or one
  // missing question fails the whole list.
  EXPECT_FALSE(
      decode<InboxList>(Json::parse(R"({"entries": [], "waiting": 0, "moves": [{"name": "w1", "state": "gone"}]})")));
  EXPECT_FALSE(decode<InboxList>(Json::parse(R"({"entries": [], "waiting": 0, "reads": [{"target": "w1"}]})")));

  // Parts left out of the braces, such as talk, start as nullopt.
  InboxList made{{}, 1, std::vector<AgentMove>{{"w1", AgentMove::State::moving}}};
  EXPECT_EQ(made.talk, std::nullopt);
}

TEST(ModelInbox, EntryIds) {
  // The origin is part of the id, so equal targets from two origins stay apart. pane_id is %3 in
  // both of these entries and plays no part.
  EXPECT_EQ(decodeEntry({{"origin", "elsewhere"}, {"target", "1234"}})->id(), "elsewhere:1234");
  EXPECT_EQ(decodeEntry({{"origin", "yours"}, {"target", "%1"}})->id(), "yours:%1");
}

TEST(ModelMarks, DecodesMarksAndMoves) {
  using S = EntryMark::State;
  // A state that is missing, null or unknown reads as ready, and \"Moved\" is unknown because case
  // counts; a state that isn't text fails the mark. An away without its away_id is dropped, while
  // an empty held is kept as a Held with nothing in it.
  struct Case {
    const char* json;
    std::optional<EntryMark> want;
  } cases[] = {
      {R"({"mark_id": "m1", "state": "moving"})", EntryMark{"m1", S::moving}},
      {R"({"mark_id": "m1"})", EntryMark{"m1", S::ready}},
      {R"({"mark_id": "m1", "state": null})", EntryMark{"m1", S::ready}},
      {R"({"mark_id": "m1", "state": "Moved"})", EntryMark{"m1", S::ready}},
      {R"({"mark_id": "m1", "state": "sending", "held": {"at": 60, "reason": "offline"}})",
       EntryMark{"m1", S::sending, EntryMark::Held{60, "offline"}}},
      {R"({"mark_id": "m1", "state": "ready", "away": {"at": 5}})", EntryMark{"m1", S::ready}},
      {R"({"mark_id": "m1", "state": "ready", "held": {}})", EntryMark{"m1", S::ready, EntryMark::Held{}}},
      {R"({"mark_id": "m1", "state": "ready", "away": {"away_id": "a1", "at": 5}, "keeper": 1})",
       EntryMark{"m1", S::ready, std::nullopt, EntryMark::Away{"a1", 5}}},
      {R"({"mark_id": 7, "state": "ready"})", std::nullopt},
      {R"({"mark_id": "m1", "state": 3})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = decode<EntryMark>(Json::parse(c.json));
    EXPECT_EQ(got.has_value(), c.want.has_value()) << c.json;
    if (got && c.want) {
      EXPECT_EQ(*got, *c.want) << c.json;
    }
  }
  // Being held with no details must not compare equal to not being held at all.
  EXPECT_NE((EntryMark{"m1", S::ready, EntryMark::Held{}}), (EntryMark{"m1", S::ready}));

  struct Held {
    S state;
    bool held;
  } helds[] = {{S::sending, false}, {S::ready, false}, {S::failed, false}, {S::moving, true}, {S::moved, true}};
  // Every mark here carries a Held, yet two answer true: isHeld goes by the state, moving or
  // moved, and not by that field.
  for (const auto& h : helds) EXPECT_EQ((EntryMark{"m", h.state, EntryMark::Held{1, "x"}}.isHeld()), h.held);

  auto moved = decode<EntryMoved>(Json::parse(R"({"mark_id": "m1"})"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, EntryMoved{"m1"});
  // A missing state is fine for a move, but a value of the wrong type is not.
  EXPECT_FALSE(decode<EntryMoved>(Json::parse(R"({"mark_id": "m1", "running_s": "long"})")));
}

TEST(ModelStuck, EnglishLines) {
  Date at = Date{sys_days{2026y / 1 / 2} + 12h};
  // A count that is missing or below 2 is shown as 2. Minutes are whole and rounded down, so 150
  // seconds gives 2, and never less than 1, even when since lies ten minutes ahead of now. With no
  // since at all the line says 10.
  struct Case {
    Stuck stuck;
    const char* line;
  } cases[] = {
      {{Stuck::Why::sameError, 1}, "Stuck: same error 2 times"},
      {{Stuck::Why::sameError, 2}, "Stuck: same error 2 times"},
      {{Stuck::Why::sameError}, "Stuck: same error 2 times"},
      {{Stuck::Why::sameError, 7}, "Stuck: same error 7 times"},
      {{Stuck::Why::noProgress, std::nullopt, at - 90s}, "No progress for 1 min"},
      {{Stuck::Why::noProgress, std::nullopt, at - 150s}, "No progress for 2 min"},
      {{Stuck::Why::noProgress, std::nullopt, at + 600s}, "No progress for 1 min"},
      {{Stuck::Why::noProgress}, "No progress for 10 min"},
      {{Stuck::Why::longRun}, "Running longer than usual"},
  };
  for (const auto& c : cases) EXPECT_EQ(StuckWords::english(c.stuck, at), c.line);
}

TEST(ModelStuck, DecodingAndTheLineOfAnEntry) {
  auto read = decode<Stuck>(Json::parse(R"({"why": "no_progress", "since": "2026-01-02T11:50:00.250Z"})"));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->since);
  EXPECT_TRUE(decode<Stuck>(Json::parse(R"({"why": "no_progress", "since": "2026-01-02T11:50:00Z"})"))->since);
  // A time without a zone can't be placed, so since is dropped but the Stuck survives, and its
  // line falls back to 10 minutes.
  for (const char* since : {"2026-01-02T11:50:00", "2026-01-02"}) {
    auto noZone = decode<Stuck>(Json{{"why", "no_progress"}, {"since", since}});
    ASSERT_TRUE(noZone) << since;
    EXPECT_EQ(noZone->since, std::nullopt);
    EXPECT_EQ(StuckWords::english(*noZone, Date{}), "No progress for 10 min");
  }
  // On its own a Stuck with an unknown reason or a count given as text fails; inside an entry the
  // same failure leaves stuck empty.
  EXPECT_FALSE(decode<Stuck>(Json::parse(R"({"why": "slow"})")));
  EXPECT_FALSE(decode<Stuck>(Json::parse(R"({"why": "same_error", "count": "3"})")));

  Date at{};
  // The line shows for a working entry that doesn't need the user. Each row gets the same stuck
  // value in the loop, so the report and needs_you alone decide.
  struct Case {
    Json extra;
    bool hasLine;
  } cases[] = {
      {{{"reported", "working"}}, true},
      {{{"reported", "idle"}}, false},
      {{{"reported", "blocked"}}, false},
      {{{"reported", "done"}}, false},
      {{{"reported", "working"}, {"needs_you", true}}, false},
  };
  for (auto c : cases) {
    c.extra["stuck"] = {{"why", "long_run"}};
    auto e = decodeEntry(c.extra);
    ASSERT_TRUE(e);
    EXPECT_EQ(StuckWords::line(*e, at).has_value(), c.hasLine) << c.extra;
  }
  // Working but not stuck gives no line.
  EXPECT_FALSE(StuckWords::line(*decodeEntry(Json::object()), at));
}

TEST(ModelStuck, PermissionModeWords) {
  // A bundle with no languages at a path that doesn't exist has no translations to offer, so the
  // words come out in their built-in English.
  VornSharedTest::MainBundle::use(std::make_shared<Bundle>("/nonexistent", std::vector<std::string>{}));
  // auto is a C++ keyword, so the enumerator ends in an underscore while its raw value stays
  // \"auto\".
  EXPECT_EQ(fromRawValue<AsksRarely>("auto"), AsksRarely::auto_);
  EXPECT_EQ(StuckWords::tag(AsksRarely::auto_), "Auto mode");
  EXPECT_EQ(StuckWords::tag(AsksRarely::bypass), "Bypass permissions");
  EXPECT_EQ(StuckWords::tag(AsksRarely::acceptEdits), "Accept edits");
  EXPECT_EQ(StuckWords::note(AsksRarely::bypass),
            "Bypass permissions: Claude Code acts without asking, so only its own questions will reach Vorn.");
  // The bundle was set through a static call and would outlast this test, so it is taken out again
  // for those that follow.
  VornSharedTest::MainBundle::use(nullptr);
}
