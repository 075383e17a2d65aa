// Reading marks, the away watch and the leaving and goodbye replies, and
// the rules of which agents may be marked and which would move.
#include "vornkit/cloud_kit/cloud_marks.h"

#include <gtest/gtest.h>

namespace {

using namespace VornKit;
using Json = nlohmann::json;
using MarkState = VornShared::EntryMark::State;

// Turns a failed decode into nullopt and drops its error, so tests can check a refused value and a
// read one in the same way.
template <class T>
std::optional<T> read(const Json& value) {
  auto got = VornShared::decode<T>(value);
  if (!got) return std::nullopt;
  return *got;
}

// The mark id is the one member a mark cannot do without: the last check gives a target but no id
// and gets nothing.
TEST(CloudMarkReading, AMarkOfOnlyItsIdTakesTheDefaults) {
  auto mark = read<CloudAgentMark>({{"mark_id", "m1"}});
  ASSERT_TRUE(mark);
  CloudAgentMark expected;
  expected.markId = "m1";
  EXPECT_EQ(*mark, expected);
  EXPECT_EQ(mark->state, MarkState::ready);
  EXPECT_FALSE(read<CloudAgentMark>({{"target", "t"}}));
}

TEST(CloudMarkReading, StrictAndLenientMembers) {
  struct Case {
    const char* what;
    Json extra;
    bool reads;
    // Left null in rows that must not read. The ASSERT in the loop ends the test if such a row
    // does read, so the empty function is never called.
    std::function<bool(const CloudAgentMark&)> holds;
  };
  // Three outcomes are told apart. A plain member of the wrong type fails the whole mark, an
  // unknown state word falls back to ready, and a broken part such as changes, sent, held or away
  // is dropped while the mark stays. An error may be a text, which is then the code without a
  // message, or an object with both; a number gives neither.
  std::vector<Case> cases{
      {"an unknown state word", {{"state", "flying"}}, true, [](auto& m) { return m.state == MarkState::ready; }},
      {"a known state word", {{"state", "moving"}}, true, [](auto& m) { return m.state == MarkState::moving; }},
      {"a state that is a number", {{"state", 2}}, false, nullptr},
      {"marked_at as a text", {{"marked_at", "noon"}}, false, nullptr},
      {"a target that is a number", {{"target", 5}}, false, nullptr},
      {"an error text", {{"error", "no_space"}}, true, [](auto& m) { return m.error == "no_space" && !m.message; }},
      {"an error object",
       {{"error", {{"code", "c"}, {"message", "M"}}}},
       true,
       [](auto& m) { return m.error == "c" && m.message == "M"; }},
      {"an error number", {{"error", 3}}, true, [](auto& m) { return !m.error && !m.message; }},
      {"changes as a text", {{"changes", "lots"}}, true, [](auto& m) { return !m.changes; }},
      {"changes without n",
       {{"changes", {{"at", 4}}}},
       true,
       [](auto& m) { return m.changes && m.changes->n == 0 && m.changes->at == 4; }},
      {"changes whose error is an object",
       {{"changes", {{"error", {{"code", "big"}}}}}},
       true,
       [](auto& m) { return m.changes && m.changes->error == "big"; }},
      {"a sent time as a text", {{"sent", {{"at", "now"}}}}, true, [](auto& m) { return !m.sent; }},
      {"a held part as a list", {{"held", Json::array()}}, true, [](auto& m) { return !m.held; }},
      {"an away part without its id", {{"away", {{"at", 3}}}}, true, [](auto& m) { return !m.away; }},
  };
  for (const auto& c : cases) {
    Json value{{"mark_id", "m"}};
    // The row's member is merged in beside the mark id, so a refusal comes from that member and
    // not from a missing id.
    value.update(c.extra);
    auto mark = read<CloudAgentMark>(value);
    ASSERT_EQ(mark.has_value(), c.reads) << c.what;
    if (mark) {
      EXPECT_TRUE(c.holds(*mark)) << c.what;
    }
  }
}

// Equality must reach into the changes: both marks have n 1 and differ only in size, 10 against
// 11.
TEST(CloudMarkReading, MarksDifferingInTheirChangeSizeDiffer) {
  auto a = read<CloudAgentMark>({{"mark_id", "m"}, {"changes", {{"n", 1}, {"size", 10}}}});
  auto b = read<CloudAgentMark>({{"mark_id", "m"}, {"changes", {{"n", 1}, {"size", 11}}}});
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
}

TEST(CloudMarkReading, TheAwayWatch) {
  // An unknown gate word reads as ok, and a last part with a reason but no away_id reads as
  // absent. A notice of an unknown kind is dropped alone, so n1 and n3 stay in their order.
  auto away = read<CloudAway>({{"gate", "sideways"},
                               {"last", {{"reason", "lid"}}},
                               {"notices",
                                {{{"id", "n1"}, {"kind", "moved"}},
                                 {{"id", "n2"}, {"kind", "vanished"}},
                                 {{"id", "n3"}, {"kind", "over_hours"}, {"message", "M"}}}}});
  ASSERT_TRUE(away);
  EXPECT_EQ(away->gate, CloudAway::Gate::ok);
  EXPECT_FALSE(away->last);
  ASSERT_EQ(away->notices.size(), 2u);
  EXPECT_EQ(away->notices[0].id, "n1");
  EXPECT_EQ(away->notices[1].id, "n3");
  EXPECT_EQ(away->notices[1].kind, CloudAutoNotice::Kind::overHours);
  EXPECT_EQ(read<CloudAway>({{"gate", "over"}})->gate, CloudAway::Gate::over);
  // Notices that are no list read as empty, but a watching that is a text fails the whole watch.
  EXPECT_TRUE(read<CloudAway>({{"notices", "none"}})->notices.empty());
  EXPECT_FALSE(read<CloudAway>({{"watching", "yes"}}));

  // Unlike the notices, these lists are all or nothing: the number 2 beside "m1" empties moved,
  // and the rest of the record still reads.
  auto last = read<CloudAway::Last>(
      {{"away_id", "a"}, {"moved", {"m1", 2}}, {"skipped", {{{"mark_id", "m"}}, {{"why", "x"}}}}, {"running_s", 9}});
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->moved.empty());
  EXPECT_TRUE(last->skipped.empty());
  EXPECT_EQ(last->runningS, 9);
  EXPECT_FALSE(read<CloudAway::Last>({{"away_id", "a"}, {"running_s", "long"}}));
}

// Neither reply has a required member, so an empty object equals the default value. A broken list
// is emptied, even when it also holds a good id such as "m1", while a sent that is not a boolean
// fails the goodbye.
TEST(CloudMarkReading, LeavingAndGoodbyeReplies) {
  EXPECT_EQ(read<CloudLeaving>(Json::object()), CloudLeaving{});
  EXPECT_EQ(read<CloudGoodbye>(Json::object()), CloudGoodbye{});
  auto leaving = read<CloudLeaving>({{"away_id", "a"}, {"moving", {"m1", "m2"}}, {"skipped", "none"}});
  ASSERT_TRUE(leaving);
  EXPECT_EQ(leaving->moving, (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(leaving->skipped.empty());
  auto goodbye = read<CloudGoodbye>({{"sent", true}, {"held", {"m1", 3}}, {"why", "w"}});
  ASSERT_TRUE(goodbye);
  EXPECT_TRUE(goodbye->sent);
  EXPECT_TRUE(goodbye->held.empty());
  EXPECT_FALSE(read<CloudGoodbye>({{"sent", "yes"}}));
  EXPECT_EQ(VornShared::rawValue(GoodbyeReason::logout), "logout");
}

// The place is the project, else the last part of the folder, else the target. The members are set
// from the weakest to the strongest, so each step shows the new one taking over.
TEST(CloudMarkRules, PlaceAndFreshness) {
  CloudAgentMark mark;
  mark.target = "yours:3";
  EXPECT_EQ(mark.place(), "yours:3");
  mark.folder = "/home/ann/site/";
  EXPECT_EQ(mark.place(), "site");
  mark.project = "shop";
  EXPECT_EQ(mark.place(), "shop");

  // Without changes and a send there is no time at all. The send's 120 counts until the changes
  // have a time of their own, after which the answer is 300.
  EXPECT_EQ(mark.freshAt(), std::nullopt);
  mark.changes = CloudAgentMark::Changes{1, 0, std::nullopt, std::nullopt};
  mark.sent = CloudAgentMark::Sent{120};
  EXPECT_EQ(mark.freshAt(), 120);
  mark.changes->at = 300;
  EXPECT_EQ(mark.freshAt(), 300);
}

// Idle is the default, so an entry made here counts as active only through needsYou or an explicit
// working state.
VornShared::Entry entry(std::string target, std::string kind, bool needsYou,
                        VornShared::AgentState reported = VornShared::AgentState::idle) {
  VornShared::Entry e;
  e.target = std::move(target);
  e.kind = std::move(kind);
  e.needsYou = needsYou;
  e.reported = reported;
  return e;
}

// An agent may be marked if its kind is claude or codex, its target is not on the machine and its
// origin is not elsewhere. It need not be waiting or working for that, but it must be to move.
TEST(CloudMarkRules, MarkableAndMovers) {
  EXPECT_TRUE(CloudAutoRules::markable(entry("yours:1", "claude", false)));
  EXPECT_TRUE(CloudAutoRules::markable(entry("yours:1", "codex", false)));
  EXPECT_FALSE(CloudAutoRules::markable(entry("cloud:c1", "claude", true)));
  EXPECT_FALSE(CloudAutoRules::markable(entry("yours:1", "grok", false)));
  auto outside = entry("yours:1", "claude", false);
  outside.origin = VornShared::Origin::elsewhere;
  EXPECT_FALSE(CloudAutoRules::markable(outside));

  auto marked = [](std::string target, MarkState state) {
    CloudAgentMark m;
    // The id is built before the target is moved from; the other way round it would read a
    // moved-from string.
    m.markId = target + "-mark";
    m.target = std::move(target);
    m.state = state;
    return m;
  };
  // The entry's own mark decides before the list is looked at: the list holds a failed mark for
  // "a", yet "a" moves.
  auto own = entry("a", "claude", true);
  own.mark = VornShared::EntryMark{"e", MarkState::ready};
  std::vector<VornShared::Entry> entries{
      entry("cloud:x", "claude", true),                              // already on the machine
      entry("idle", "claude", false),                                // not working, not waiting
      own,                                                           // its own mark is ready
      entry("b", "claude", false, VornShared::AgentState::working),  // the first mark of b is ready
      entry("c", "codex", true),                                     // the first mark of c is failed
      entry("d", "codex", true),                                     // no mark at all
  };
  // The order matters for b and c, since the first mark of a target counts: b is ready then failed
  // and moves, c is failed then ready and stays. The entries "idle" and "cloud:x" have ready
  // marks, so only their own state or place can keep them back.
  std::vector<CloudAgentMark> marks{marked("a", MarkState::failed),     marked("b", MarkState::ready),
                                    marked("b", MarkState::failed),     marked("c", MarkState::failed),
                                    marked("c", MarkState::ready),      marked("idle", MarkState::ready),
                                    marked("cloud:x", MarkState::ready)};
  std::vector<std::string> moving;
  for (const auto& e : CloudAutoRules::movers(entries, marks)) moving.push_back(e.target);
  EXPECT_EQ(moving, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(CloudAutoRules::mostMarks, 8);
  EXPECT_EQ(CloudAutoRules::capHours, 6);
}

}  // namespace
