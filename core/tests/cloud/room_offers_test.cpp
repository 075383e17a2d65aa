/*
 * Feeds inbox JSON to a room through offer() and checks what comes out for a paired Mac and a
 * paired phone: question offers, a status, an inbox event and pushes. The helpers build a
 * question, wrap it in an entry and put entries in an inbox; opened() then yields the messages a
 * given party can read. Results build on earlier calls, because the room remembers its offers,
 * last status, last inbox and answers, so many tests offer twice and look at the difference. Two
 * clocks matter: `now`, in seconds, stamps and expires offers, while `ticks` paces the inbox
 * event. The last tests read host_status() directly and send it out through restate().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/json/decode.h"
#include "cloud/room/room.h"
#include "support/room_fixture.h"

namespace {

using cloud::room::Send;
using Json = nlohmann::json;

// A complete two-choice question that a phone may answer. The second choice carries `declines`,
// which an offer turns into the kind "decline".
Json question(const std::string& id, Json extra = Json::object()) {
  Json q{{"id", id},
         {"prompt", "Run the tests?"},
         {"detail", "npm test"},
         {"side_effects", false},
         {"choices",
          {{{"key", 1}, {"label", "Yes"}, {"kind", "answer"}},
           {{"key", 2}, {"label", "No"}, {"kind", "answer"}, {"declines", true}}}}};
  // update() is shallow: a key in `extra` replaces the whole default value. Passing a `choices`
  // list therefore drops both default choices instead of adding to them, and a null stays in the
  // question as an explicit null.
  q.update(extra);
  return q;
}

// An entry that is waiting on its question. `waited_ms` is there on purpose, as one of the keys
// the inbox event must leave out; `extra` overrides top-level keys as in question().
Json entry(const std::string& target, Json q, Json extra = Json::object()) {
  Json e{{"target", target},  {"kind", "claude"},     {"project", "shop"},        {"title", "Tests"},
         {"needs_you", true}, {"reported", "asking"}, {"question", std::move(q)}, {"waited_ms", 10}};
  e.update(extra);
  return e;
}

Json inbox(std::vector<Json> entries) { return Json{{"entries", entries}, {"overlaps", Json::array()}}; }

class CloudRoomOffers : public support::RoomTest {
 protected:
  // What each party got, by message type.
  std::vector<std::string> types(const support::RoomParty& party, const cloud::room::Outs& outs) {
    // Events share one message type, so the event's own name is appended: "event:inbox" and
    // "event:host" stay distinct in the expected lists. Order is kept, which lets tests check
    // sequence as well as content.
    std::vector<std::string> got;
    for (const auto& m : opened(party, outs))
      got.push_back(m.type == "event" ? "event:" + m.body.value("event", "") : m.type);
    return got;
  }
};

// Two devices and two message kinds for each give four outs. The questions come first, Mac then
// phone, so outs[1] is the one that has the push.
TEST_F(CloudRoomOffers, ANewQuestionReachesEveryDeviceAndPushesToPhonesOnly) {
  auto outs = room->offer(inbox({entry("pane-1", question("q1"))}));
  EXPECT_EQ(types(mac, outs), (std::vector<std::string>{"question", "event:inbox"}));
  EXPECT_EQ(types(phone, outs), (std::vector<std::string>{"question", "status"}));
  ASSERT_EQ(outs.size(), 4u);
  EXPECT_FALSE(std::get<Send>(outs[0]).push) << "Macs get no push";
  const auto& push = std::get<Send>(outs[1]).push;
  ASSERT_TRUE(push);
  EXPECT_EQ((*push)["collapse_id"].get<std::string>().size(), 32u);
  // The notice inside the push is a sealed envelope of its own, separate from the question beside
  // it. It is wrapped in a Send without a push only because open() takes an out.
  auto notice = ::json::decode<cloud::seal::Envelope>((*push)["notice"]);
  ASSERT_TRUE(notice);
  auto m = phone.open(Send{*notice, std::nullopt}, host());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->seq, 0u);
  // The notice is a flat, short form of the offer: `agent` is just the target, and there are no
  // choices. `more_lines` is null because the question has no command.
  EXPECT_EQ(m->body, Json({{"question_id", "q1"},
                           {"agent", "pane-1"},
                           {"project", "shop"},
                           {"kind", "dialog"},
                           {"prompt", "Run the tests?"},
                           {"detail", "npm test"},
                           {"more_lines", nullptr}}));

  auto offer = opened(phone, outs)[0].body;
  // The full offer shows what is derived: `agent` becomes an object built from the entry, "No"
  // turns from an answer with `declines` into kind "decline", the missing command becomes null,
  // and the expiry is 3600 seconds after `asked_at`.
  EXPECT_EQ(
      offer,
      Json({{"question_id", "q1"},
            {"agent",
             {{"id", "pane-1"}, {"name", "pane-1"}, {"kind", "claude"}, {"project", "shop"}, {"title", "Tests"}}},
            {"prompt", "Run the tests?"},
            {"detail", "npm test"},
            {"command", nullptr},
            {"choices",
             {{{"key", 1}, {"label", "Yes"}, {"kind", "answer"}}, {{"key", 2}, {"label", "No"}, {"kind", "decline"}}}},
            {"side_effects", false},
            {"phone", "ok"},
            {"asked_at", now},
            {"expires_at", now + 3600},
            {"kind", "dialog"}}));
  ASSERT_TRUE(room->offers.contains("q1"));
  EXPECT_EQ(room->offers["q1"].target, "pane-1");
  EXPECT_EQ(room->offers["q1"].expires_at, now + 3600);
}

// The second call finds the question, status and inbox all unchanged, so no party gets anything,
// not even an event.
TEST_F(CloudRoomOffers, TheSameInboxTwiceSendsNothingMore) {
  auto box = inbox({entry("pane-1", question("q1"))});
  room->offer(box);
  EXPECT_TRUE(room->offer(box).empty());
}

TEST_F(CloudRoomOffers, AQuestionThatGainsAnExplanationIsSentAgainWithoutAPush) {
  room->offer(inbox({entry("pane-1", question("q1"))}));
  // Moving the clock between the two offers is what tells kept times from fresh ones: a new stamp
  // would be 30 seconds later than the one expected below.
  now += 30;
  auto outs = room->offer(inbox({entry("pane-1", question("q1", {{"explain", {{"text", "It runs npm"}}}}))}));
  auto got = opened(phone, outs);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].type, "question");
  EXPECT_EQ(got[0].body["explain"], Json({{"text", "It runs npm"}}));
  EXPECT_EQ(got[0].body["asked_at"], now - 30) << "times stay";
  EXPECT_EQ(got[0].body["expires_at"], now - 30 + 3600);
  // std::get throws on anything but a Send, so this also requires that sending a question again
  // brings no op.
  for (const auto& out : outs) EXPECT_FALSE(std::get<Send>(out).push);
  EXPECT_EQ(types(mac, outs)[0], "question");
}

// Late fields are ones that can arrive after the question was first offered. A change is judged on
// the resulting offer, so an explicit null explanation counts the same as none and sends nothing.
TEST_F(CloudRoomOffers, AnOfferIsSentAgainOnlyWhenItsLateFieldsChange) {
  struct Case {
    const char* what;
    Json question_extra;
    Json entry_extra;
    bool again;
  } cases[] = {
      {"nothing new", Json::object(), Json::object(), false},
      {"the entry's last words arrive", Json::object(), {{"last_said", "Done reading"}}, true},
      {"an explanation arrives", {{"explain", {{"text", "It runs npm"}}}}, Json::object(), true},
      {"a risk arrives", {{"risk", {{"level", "high"}}}}, Json::object(), true},
      {"the explanation is null", {{"explain", nullptr}}, Json::object(), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    // A new id for each case (r0, r1 and so on) makes the first offer a new question, even though
    // the pane is the same throughout.
    auto id = "r" + std::to_string(n++);
    room->offer(inbox({entry("pane", question(id))}));
    auto outs = room->offer(inbox({entry("pane", question(id, c.question_extra), c.entry_extra)}));
    auto got = types(phone, outs);
    EXPECT_EQ(std::ranges::count(got, "question"), c.again ? 1 : 0) << c.what;
    if (c.again) {
      // What the room stores must hold the late field too, not just the message sent, since the
      // next comparison depends on it.
      auto offer = *room->offered(id);
      for (const auto& [key, value] : c.question_extra.items()) EXPECT_EQ(offer[key], value) << c.what;
      for (const auto& [key, value] : c.entry_extra.items()) EXPECT_EQ(offer[key], value) << c.what;
    }
    EXPECT_TRUE(room->offer(inbox({entry("pane", question(id, c.question_extra), c.entry_extra)})).empty())
        << c.what << ": the same again sends nothing";
  }
}

// The phone is taken out of the identity for the first offer and put back for the second. The
// inbox is the same both times, so the question isn't repeated, but the status still goes out
// because no phone had been there to get it.
TEST_F(CloudRoomOffers, AFirstPhoneGetsTheStatusFromTheNextOffer) {
  auto phone_device = room->identity.devices.back();
  room->identity.devices.pop_back();
  // The second entry has just a target and a reported state, which is enough to count it as
  // working.
  auto box = inbox({entry("pane-1", question("q1")), Json{{"target", "w"}, {"reported", "working"}}});
  EXPECT_EQ(types(mac, room->offer(box)), (std::vector<std::string>{"question", "event:inbox"}));
  room->identity.devices.push_back(phone_device);
  auto got = opened(phone, room->offer(box));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].type, "status");
  EXPECT_EQ(got[0].body["counts"], Json({{"needs_you", 1}, {"working", 1}, {"finished", 0}}));
  EXPECT_EQ(got[0].body["host"], room->host_status());
}

// Shows how a question decides who may answer it and how. An unsure reading or an empty choice
// list gives "mac_only" with no choices. Otherwise a choice is "answer", "decline" or "on_mac",
// and `takes` says whether an on_mac choice is ticked or typed.
TEST_F(CloudRoomOffers, OfferedShapesFollowTheQuestion) {
  struct Case {
    const char* what;
    Json question;
    std::string phone;
    Json choices;
    bool side_effects;
  } cases[] = {
      {"unsure is Mac-only", question("a", {{"confidence", "unsure"}}), "mac_only", Json::array(), false},
      {"side effects missing",
       [] {
         // The key is erased, not set to false: a missing value is read as true, which raises the
         // phone's requirement from "ok" to "face_id". The choices themselves don't change.
         auto q = question("b");
         q.erase("side_effects");
         return q;
       }(),
       "face_id",
       {{{"key", 1}, {"label", "Yes"}, {"kind", "answer"}}, {{"key", 2}, {"label", "No"}, {"kind", "decline"}}},
       true},
      {"no choices", question("c", {{"choices", Json::array()}}), "mac_only", Json::array(), false},
      {"several answers",
       question("d", {{"ask", {{"several_answers", true}}},
                      {"choices",
                       {{{"key", 1}, {"label", "A"}, {"ticked", false}},
                        {{"key", 2}, {"label", "B"}, {"kind", "typed"}, {"ticked", true}, {"description", "say"}},
                        {{"key", 3}, {"label", "C"}}}}}),
       "ok",
       {{{"key", 1}, {"label", "A"}, {"kind", "on_mac"}, {"takes", "tick"}},
        {{"key", 2}, {"label", "B"}, {"kind", "on_mac"}, {"takes", "text"}, {"note", "say"}},
        {{"key", 3}, {"label", "C"}, {"kind", "on_mac"}}},
       false},
      {"lasting and other kinds",
       question("e", {{"choices",
                       {{{"key", 1}, {"label", "Always"}, {"lasting", true}},
                        {{"key", 2}, {"label", "Type"}, {"kind", "typed"}},
                        {{"key", 3}, {"label", "Odd"}, {"kind", "menu"}},
                        {{"key", 4}, {"label", "Plain"}, {"kind", 7}}}}}),
       "ok",
       {{{"key", 1}, {"label", "Always"}, {"kind", "on_mac"}},
        {{"key", 2}, {"label", "Type"}, {"kind", "on_mac"}, {"takes", "text"}},
        {{"key", 3}, {"label", "Odd"}, {"kind", "on_mac"}},
        {{"key", 4}, {"label", "Plain"}, {"kind", "answer"}}},
       false},
  };
  // In the several-answers case all three choices become on_mac, even the plain third one, and
  // "typed" wins over `ticked` for choice 2, giving "text". In the last case an unknown kind
  // string such as "menu" goes to the Mac, but a kind that isn't a string (7) is ignored and the
  // choice stays an ordinary answer.
  for (const auto& c : cases) {
    room->offer(inbox({entry("pane", c.question)}));
    auto offer = room->offered(c.question["id"]);
    ASSERT_TRUE(offer) << c.what;
    EXPECT_EQ((*offer)["phone"], c.phone) << c.what;
    EXPECT_EQ((*offer)["choices"], c.choices) << c.what;
    EXPECT_EQ((*offer)["side_effects"], c.side_effects) << c.what;
  }
}

// A null is treated as a key that wasn't given: it leaves no `risk` in the offer, and lets another
// field stand in for `prompt`.
TEST_F(CloudRoomOffers, OptionalKeysAppearOnlyWhenGiven) {
  room->offer(
      inbox({entry("p", question("a", {{"prompt", nullptr}, {"subject", "Edit"}, {"file", "x.c"}, {"risk", nullptr}})),
             entry("p2", question("b", {{"said", "I will"}}), {{"last_said", "older"}}),
             entry("p3", question("c"), {{"last_said", "from entry"}})}));
  auto a = *room->offered("a");
  // With a null prompt the subject takes its place, so the offer still has something to ask.
  EXPECT_EQ(a["prompt"], "Edit");
  EXPECT_EQ(a["file"], "x.c");
  EXPECT_FALSE(a.contains("risk"));
  EXPECT_FALSE(a.contains("explain"));
  EXPECT_FALSE(a.contains("last_said"));
  // The question's own `said` beats the entry's `last_said` ("older"); the entry's words are used
  // only when the question has none, as with "c".
  EXPECT_EQ((*room->offered("b"))["last_said"], "I will");
  EXPECT_EQ((*room->offered("c"))["last_said"], "from entry");
}

// A command of more than one line puts its first line in the notice and counts the rest; otherwise
// the question's own detail is used. "make\nmake test\r\nmake install\n\n" is three lines once the
// trailing breaks are dropped, so the detail is "make" with 2 more. "ls -la\n" is one line and
// falls back to "npm test".
TEST_F(CloudRoomOffers, NoticeDetailComesFromAManyLineCommand) {
  struct Case {
    Json command;
    Json detail;
    Json more;
  } cases[] = {
      {"make\nmake test\r\nmake install\n\n", "make", 2},
      {"ls -la\n", "npm test", nullptr},
      {std::string(200, 'x') + "\u2028y", std::string(180, 'x'), 1},
      {"a\r\rb", "a", 2},
      {nullptr, "npm test", nullptr},
  };
  int n = 0;
  // The odd breaks count as well: U+2028 splits the third command, whose first line is then cut
  // from 200 to 180 characters. A lone carriage return is a break too, and the empty line between
  // two of them is counted, so "a\r\rb" has 2 more lines.
  for (const auto& c : cases) {
    auto id = "n" + std::to_string(n++);
    auto outs = room->offer(inbox({entry("pane", question(id, {{"command", c.command}}))}));
    ASSERT_GE(outs.size(), 2u);
    const auto& push = std::get<Send>(outs[1]).push;
    ASSERT_TRUE(push) << id;
    auto notice = ::json::decode<cloud::seal::Envelope>((*push)["notice"]);
    auto m = phone.open(Send{*notice, std::nullopt}, host());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->body["detail"], c.detail) << c.command.dump();
    EXPECT_EQ(m->body["more_lines"], c.more) << c.command.dump();
  }
}

// `agent` and `prompt` fall back to empty strings, so a reader can rely on them being strings.
// `detail` may be null and is passed on as null.
TEST_F(CloudRoomOffers, TheNoticeAlwaysNamesAnAgentAndAPrompt) {
  Json q = question("bare", {{"prompt", nullptr}, {"detail", nullptr}});
  Json e = entry("pane", q);
  e.erase("target");
  auto outs = room->offer(inbox({e}));
  ASSERT_GE(outs.size(), 2u);
  auto notice = ::json::decode<cloud::seal::Envelope>((*std::get<Send>(outs[1]).push)["notice"]);
  auto m = phone.open(Send{*notice, std::nullopt}, host());
  ASSERT_TRUE(m);
  EXPECT_EQ(m->body["agent"], "");
  EXPECT_EQ(m->body["prompt"], "");
  EXPECT_EQ(m->body["detail"], nullptr);
  EXPECT_EQ(room->offers["bare"].target, "") << "no target: empty";
}

// Covers the counts, the pending list and the wording of agent lines in one inbox. The waiting
// entry and the idle one get no agent line; the two working and four done entries do, in inbox
// order, which gives the six lines indexed below.
TEST_F(CloudRoomOffers, StatusCountsAndAgentLines) {
  room->facts.moved = {Json{{"target", "w1"}, {"state", "working"}, {"from", "Studio"}},
                       Json{{"target", "d1"}, {"state", "ended"}, {"from", "Old"}}};
  auto outs = room->offer(inbox({
      entry("q", question("q1")),
      Json{{"target", "w1"},
           {"kind", "codex"},
           {"project", "api"},
           {"reported", "working"},
           {"activity", "Editing"},
           {"title", "Fix login"}},
      Json{{"target", "w2"}, {"kind", "codex"}, {"project", "api"}, {"reported", "working"}},
      Json{{"target", "d1"}, {"reported", "done"}, {"changed", 3}, {"title", "T"}},
      Json{{"target", "d2"}, {"reported", "done"}, {"changed", 1}},
      Json{{"target", "d3"}, {"reported", "done"}, {"changed", 0}, {"title", "Tidy"}},
      Json{{"target", "d4"}, {"reported", "done"}, {"question", {{"id", 5}}}},
      Json{{"target", "x"}, {"reported", "idle"}, {"question", {{"id", "later"}}}},
  }));
  auto got = opened(phone, outs);
  // One question and one status: the idle entry's question shows up under `pending` but isn't
  // offered as a question message.
  ASSERT_EQ(got.size(), 2u);
  auto status = got[1].body;
  // The idle entry "x" falls in none of the three counts. "d4" counts as finished, yet its
  // question stays out of `pending` because its id is a number, not a string.
  EXPECT_EQ(status["counts"], Json({{"needs_you", 1}, {"working", 2}, {"finished", 4}}));
  EXPECT_EQ(status["pending"],
            Json({{{"question_id", "q1"}, {"agent", "q"}}, {{"question_id", "later"}, {"agent", "x"}}}));
  EXPECT_EQ(status["outcomes"], Json::array());
  EXPECT_EQ(status["pushes"], true);
  EXPECT_EQ(status["host"], room->host_status());
  auto lines = status["agents"];
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], Json({{"name", "w1"},
                            {"kind", "codex"},
                            {"project", "api"},
                            {"state", "working"},
                            {"line", "Fix login"},
                            {"activity", "Editing"},
                            {"title", "Fix login"},
                            {"moved", true},
                            {"from", "Studio"}}));
  // Without a title a working agent's line is just "Working"; its activity isn't used for the
  // line.
  EXPECT_EQ(lines[1]["line"], "Working");
  // A file count comes before the title: d1 has the title "T" but shows its 3 files. The title is
  // used when `changed` is 0, and with neither the line is plain "Done".
  EXPECT_EQ(lines[2]["line"], "Done \u00b7 3 files changed");
  EXPECT_FALSE(lines[2].contains("moved")) << "an ended move doesn't mark the line";
  EXPECT_EQ(lines[2]["activity"], nullptr);
  EXPECT_EQ(lines[3]["line"], "Done \u00b7 1 file changed");
  EXPECT_EQ(lines[4]["line"], "Done \u00b7 Tidy");
  EXPECT_EQ(lines[5]["line"], "Done");
  EXPECT_EQ(room->last_status, status);
}

// Activity is part of a status but is left out when two statuses are compared, so a busy agent
// doesn't cause a message at each step. The stored status also stays at the first one, since that
// is what phones last received.
TEST_F(CloudRoomOffers, AStatusChangedOnlyInActivityIsntSentAgain) {
  auto working = [](const char* activity) {
    return inbox({Json{{"target", "w"}, {"reported", "working"}, {"activity", activity}}});
  };
  room->offer(working("Reading"));
  auto first = room->last_status;
  auto outs = room->offer(working("Writing"));
  EXPECT_TRUE(types(phone, outs).empty());
  EXPECT_EQ(room->last_status, first);
}

TEST_F(CloudRoomOffers, TheInboxEventDropsTheBusyKeys) {
  auto outs = room->offer(
      inbox({entry("p", question("q1"), {{"stuck", true}, {"turn_started", 3}, {"step", "x"}, {"activity", "a"}})}));
  // The Mac gets the question first and the inbox event after it, hence back().
  auto event = opened(mac, outs).back();
  EXPECT_EQ(event.body["event"], "inbox");
  auto data = event.body["data"];
  EXPECT_EQ(data["overlaps"], Json::array());
  auto sent = data["entries"][0];
  for (const char* key : {"waited_ms", "turn_started", "stuck", "activity", "step"})
    EXPECT_FALSE(sent.contains(key)) << key;
  EXPECT_EQ(sent["target"], "p");
  // The room keeps the stripped form, the same data it sent, so later comparisons can't be upset
  // by the busy keys.
  EXPECT_EQ(room->last_inbox, data);
}

TEST_F(CloudRoomOffers, TheInboxEventComesAtMostEveryTwoSeconds) {
  // A hand-moved clock for the pacing, apart from `now`. The room holds a pointer to it, so each
  // advance() takes effect at the next offer.
  clocks::Manual ticks;
  room->ticks = &ticks;
  auto events = [&](const Json& box) {
    auto outs = room->offer(box);
    int n = 0;
    for (const auto& m : opened(mac, outs)) n += m.body.value("event", "") == "inbox";
    return n;
  };
  EXPECT_EQ(events(inbox({})), 1);
  EXPECT_EQ(events(inbox({entry("p", question("q1"))})), 0) << "changed, but too soon";
  ticks.advance(std::chrono::milliseconds(1999));
  // The same changed inbox is offered at 0, 1999 and 2000 ms after the first event. It is held
  // back twice and then sent, so a change that comes too soon is delayed, not lost, provided
  // offer() is called again.
  EXPECT_EQ(events(inbox({entry("p", question("q1"))})), 0);
  ticks.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(events(inbox({entry("p", question("q1"))})), 1);
  ticks.advance(std::chrono::seconds(5));
  EXPECT_EQ(events(inbox({entry("p", question("q1"))})), 0) << "unchanged";
}

// Changes are compared after the busy keys are stripped from the entries. Malformed inboxes, such
// as an entry that is a string or a null entries list, must be handled without failing and count
// as changes.
TEST_F(CloudRoomOffers, TheInboxEventComesAgainOnlyForAChangeBeyondTheBusyKeys) {
  clocks::Manual ticks;
  room->ticks = &ticks;
  const Json first = inbox({Json{{"target", "w"}, {"reported", "working"}, {"activity", "Reading"}, {"waited_ms", 1}}});
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    bool sent;
  } cases[] = {
      {"unchanged", [](Json&) {}, false},
      {"only busy keys",
       [](Json& b) {
         b["entries"][0].update({{"activity", "Writing"}, {"waited_ms", 9}, {"stuck", true}});
       },
       false},
      {"a busy key dropped", [](Json& b) { b["entries"][0].erase("waited_ms"); }, false},
      {"an entry's key changed", [](Json& b) { b["entries"][0]["reported"] = "done"; }, true},
      {"an entry's key added", [](Json& b) { b["entries"][0]["title"] = "Tidy"; }, true},
      {"an entry's key dropped", [](Json& b) { b["entries"][0].erase("target"); }, true},
      {"another entry",
       [](Json& b) {
         b["entries"].push_back(Json{{"target", "x"}});
       },
       true},
      {"an entry that isn't an object", [](Json& b) { b["entries"][0] = "w"; }, true},
      {"beside the entries", [](Json& b) { b["overlaps"] = Json::array({"shop"}); }, true},
      {"no entries list", [](Json& b) { b["entries"] = nullptr; }, true},
  };
  for (const auto& c : cases) {
    // Five seconds before both offers keeps the two-second limit out of the way, so a missing
    // event can only mean that no change was seen.
    ticks.advance(std::chrono::seconds(5));
    // Offering `first` again restores the baseline after the previous case, whether or not that
    // case sent its change.
    room->offer(first);
    ticks.advance(std::chrono::seconds(5));
    Json changed = first;
    c.change(changed);
    int events = 0;
    for (const auto& m : opened(mac, room->offer(changed))) events += m.body.value("event", "") == "inbox";
    EXPECT_EQ(events, c.sent ? 1 : 0) << c.what;
  }
}

// An offer outlives its question's place in the inbox and ends by time alone. Stored answers go
// with it: their keys start with the question id and a bar, and any whose id has no live offer is
// removed.
TEST_F(CloudRoomOffers, AnOfferLivesOneHour) {
  room->offer(inbox({entry("p", question("q1"))}));
  room->answers["q1|dev|1|-|-"] = Json{{"result", "sent"}, {"label", "Sent."}};
  // "q10" begins with "q1", so this key would survive a plain prefix check; the id has to match up
  // to the bar.
  room->answers["q10|dev|1|-|-"] = Json{{"result", "sent"}, {"label", "Sent."}};
  now += 3599;
  room->offer(inbox({}));
  EXPECT_TRUE(room->offers.contains("q1"));
  EXPECT_TRUE(room->answers.contains("q1|dev|1|-|-"));
  EXPECT_FALSE(room->answers.contains("q10|dev|1|-|-")) << "a key of another question id goes";
  // From 3599 to 3600 seconds: the offer is gone at the very second of its expiry, not one later.
  now += 1;
  room->offer(inbox({}));
  EXPECT_FALSE(room->offers.contains("q1"));
  EXPECT_TRUE(room->answers.empty());
}

// Input that isn't an inbox is taken as an empty one. The call still makes a status with zero
// counts and still empties the queue, so waiting ops aren't held up by bad input.
TEST_F(CloudRoomOffers, QueuedOutsComeLast) {
  room->queued.push_back(cloud::room::Op{{{"op", "add_device"}}});
  auto outs = room->offer(Json("not an inbox"));
  ASSERT_FALSE(outs.empty());
  EXPECT_TRUE(std::holds_alternative<cloud::room::Op>(outs.back()));
  EXPECT_TRUE(room->queued.empty());
  EXPECT_EQ(room->last_status->at("counts"), Json({{"needs_you", 0}, {"working", 0}, {"finished", 0}}));
}

// The host status is built from `facts` and the identity's devices. Facts that aren't set show as
// null or an empty list, so the keys stay the same.
TEST_F(CloudRoomOffers, HostStatusShowsTheFacts) {
  room->facts.version = "2.0";
  room->facts.projects = {Json{{"name", "shop"}}};
  room->facts.hours = Json{{"left", 3}};
  room->facts.agents = Json{{"claude", {{"state", "signed_in"}}}};
  room->identity.device(mac.device_id)->last_seen = 9;
  EXPECT_EQ(room->host_status(),
            Json({{"kind", "cloud"},
                  {"name", "Vorn Cloud"},
                  {"version", "2.0"},
                  {"state", "ready"},
                  {"projects", {{{"name", "shop"}}}},
                  {"hours", {{"left", 3}}},
                  {"sign_in", nullptr},
                  {"agents", {{"claude", {{"state", "signed_in"}}}}},
                  {"devices",
                   {{{"device_id", mac.device_id}, {"kind", "mac"}, {"name", "Work Mac"}, {"last_seen", 9}},
                    {{"device_id", phone.device_id}, {"kind", "phone"}, {"name", "Phone"}, {"last_seen", 0}}}},
                  {"moved", Json::array()}}));
  // No offer or other call comes between this change and the check: host_status() reads the facts
  // each time it is called.
  room->facts.state = "stopping";
  room->facts.sign_in = Json{{"kind", "claude"}};
  EXPECT_EQ(room->host_status()["state"], "stopping");
  EXPECT_EQ(room->host_status()["sign_in"], Json({{"kind", "claude"}}));
}

// The two kinds of device learn of new facts differently: phones get them inside a whole status,
// Macs as a host event with the host status alone.
TEST_F(CloudRoomOffers, RestateSendsTheStatusAndTellsTheMacs) {
  room->facts.version = "3.1";
  auto outs = room->restate();
  EXPECT_EQ(types(phone, outs), (std::vector<std::string>{"status"}));
  EXPECT_EQ(types(mac, outs), (std::vector<std::string>{"event:host"}));
  auto status = opened(phone, outs)[0].body;
  // Nothing has been offered yet, so the status sent is the empty one, with the current host facts
  // in it. It is stored as the last status, just as offer() does.
  EXPECT_EQ(status, room->empty_status());
  EXPECT_EQ(status["host"]["version"], "3.1");
  EXPECT_EQ(opened(mac, outs)[0].body["data"], room->host_status());
  EXPECT_EQ(room->last_status, status);
}

}  // namespace
