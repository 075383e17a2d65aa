/*
 * Runs CorePhoneAnswering against a scripted server and checks both directions: the method and
 * params that go out, and how replies and refusals come back as results. A case fills the table
 * with serve(), calls the bridge, then reads asked() for what the server received. The server
 * looks its replies up at each request, so a case can edit replies_ between two calls and get a
 * different answer without a restart. The cases at the end need no server: they check what
 * PhoneAnswering does by default, and the digest and undo rule of TaskFacts.
 */
#include "vornshared/room/core_phone_answering.h"

#include "language_bundle.h"
#include "scripted_server.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace VornShared;
using VornSharedTest::LanguageBundle;
using VornSharedTest::ScriptedServer;
using VornSharedTest::TempFolder;
using Json = nlohmann::json;

namespace {

// A service that answers each method from a table: a result, or a refusal
// {code, message} when the entry holds "error".
class PhoneBridgeTest : public ::testing::Test {
 protected:
  // Fills the table before the server exists, so no request can come in while it is still empty.
  // asked() dereferences server_, so a case has to call this before it.
  void serve(std::map<std::string, Json> replies) {
    replies_ = std::move(replies);
    server_ = std::make_unique<ScriptedServer>(socket_, [this](const Json& request, int) {
      auto found = replies_.find(request.value("method", ""));
      // A method the case didn't script is refused with the code "unknown", so an unexpected
      // request shows up as a failed result as well as in asked().
      if (found == replies_.end()) return ScriptedServer::Reply{ScriptedServer::refusal(request, "unknown", "no")};
      const Json& reply = found->second;
      if (reply.is_object() && reply.contains("error"))
        return ScriptedServer::Reply{ScriptedServer::refusal(request, reply["error"][0], reply["error"][1])};
      return ScriptedServer::Reply{ScriptedServer::result(request, reply)};
    });
  }

  // The params of each request, in order, with the method beside them.
  std::vector<std::pair<std::string, Json>> asked() const {
    std::vector<std::pair<std::string, Json>> out;
    for (const auto& request : server_->requests()) out.emplace_back(request["method"], request["params"]);
    return out;
  }

  LanguageBundle english_ = LanguageBundle::english();
  TempFolder folder_;
  std::string socket_ = folder_.path() + "/wendle.sock";
  // Declared before server_ and so destroyed after it: the server's handler reads this map through
  // the captured this.
  std::map<std::string, Json> replies_;
  std::unique_ptr<ScriptedServer> server_;
  std::shared_ptr<CoreClient> client_ = std::make_shared<CoreClient>(socket_, 1);
  CorePhoneAnswering bridge_{client_};
};

// The inner braces hold two plain strings, which nlohmann::json turns into an array, while the
// pair around them becomes an object: {"error": [code, message]}. The handler in serve() relies on
// that shape when it takes the code at index 0 and the message at index 1.
Json refusal(const char* code, const char* message) { return {{"error", {code, message}}}; }

Json entry(const char* target, std::optional<Json> question) {
  Json out = {{"origin", "vorn"}, {"pane_id", "%1"},       {"target", target},
              {"kind", "claude"}, {"reported", "blocked"}, {"waited_ms", 0}};
  if (question) out["question"] = *question;
  return out;
}

Json question(const char* id, Json choices) {
  return {{"id", id}, {"choices", std::move(choices)}, {"confidence", "certain"}};
}

// With nullopt the ticked key is left out, not written as null or false, because an option that
// can't be ticked and one that is unticked give different results in ticksFromPhone.
Json choice(std::int64_t key, std::optional<bool> ticked) {
  Json out = {{"key", key}, {"label", "option " + std::to_string(key)}, {"selected", false}};
  if (ticked) out["ticked"] = *ticked;
  return out;
}

}  // namespace

TEST_F(PhoneBridgeTest, ChangingRequestsSayTheyComeFromThePhone) {
  serve({{"inbox.answer", Json::object()},
         {"talk.decide", Json::object()},
         {"inbox.submit", Json::object()},
         {"agent.interrupt", Json::object()},
         {"task.retry", {{"task_id", "t2"}}},
         {"inbox.toggle", {{"ticked", true}}}});
  EXPECT_TRUE(bridge_.answerFromPhone("w1", "q1", 2));
  EXPECT_TRUE(bridge_.typeFromPhone("w1", "q1", 3, "  not trimmed \n"));
  // The largest 64-bit unsigned number, 2^64 - 1, has to arrive digit for digit; passing it
  // through a signed integer or a double would change it. The flag picks the action: false is sent
  // as "decline", true as "send".
  EXPECT_TRUE(bridge_.decideFromPhone(18446744073709551615ull, false, "Ana's phone"));
  EXPECT_TRUE(bridge_.decideFromPhone(7, true, "Ana's phone"));
  // Compared with true because the result carries the tick the service reports; testing the result
  // alone would show no more than that the call succeeded.
  EXPECT_EQ(bridge_.toggleFromPhone("w1", "q1", 4), true);
  EXPECT_TRUE(bridge_.submitFromPhone("w1", "q1"));
  EXPECT_TRUE(bridge_.stopFromPhone("w1"));
  EXPECT_TRUE(bridge_.retryFromPhone("t1"));

  using Asked = std::vector<std::pair<std::string, Json>>;
  // Whole params are compared, in the order of the calls, so a missing source, an extra key or a
  // request sent twice fails here.
  EXPECT_EQ(asked(),
            (Asked{
                {"inbox.answer", {{"target", "w1"}, {"key", 2}, {"question", "q1"}, {"source", "phone"}}},
                {"inbox.answer",
                 {{"target", "w1"}, {"key", 3}, {"question", "q1"}, {"text", "  not trimmed \n"}, {"source", "phone"}}},
                {"talk.decide",
                 {{"message", 18446744073709551615ull},
                  {"action", "decline"},
                  {"device", "Ana's phone"},
                  {"source", "phone"}}},
                {"talk.decide", {{"message", 7}, {"action", "send"}, {"device", "Ana's phone"}, {"source", "phone"}}},
                {"inbox.toggle", {{"target", "w1"}, {"key", 4}, {"question", "q1"}, {"source", "phone"}}},
                {"inbox.submit", {{"target", "w1"}, {"question", "q1"}, {"source", "phone"}}},
                {"agent.interrupt", {{"target", "w1"}, {"source", "phone"}}},
                {"task.retry", {{"task_id", "t1"}, {"source", "phone"}}},
            }));
}

TEST_F(PhoneBridgeTest, TheServicesRefusalReachesTheRoomUnchanged) {
  serve({{"inbox.answer", refusal("not_from_phone", "That option is answered on the Mac.")},
         {"talk.decide", refusal("talk_refused", "That message was already sent.")}});
  EXPECT_EQ(bridge_.answerFromPhone("w1", "q1", 1).error(),
            (CoreRefusal{"not_from_phone", "That option is answered on the Mac."}));
  EXPECT_EQ(bridge_.decideFromPhone(3, true, "p").error(),
            (CoreRefusal{"talk_refused", "That message was already sent."}));
}

// serve() isn't called, so nothing listens at the socket path. Reading operations and changing
// ones must give the same refusal, so a caller needs no special case for either.
TEST_F(PhoneBridgeTest, WithTheServiceStoppedEveryOperationIsUnreachable) {
  CoreRefusal down{"unreachable", "Vorn's service isn't running."};
  EXPECT_EQ(bridge_.answerFromPhone("w1", "q", 1).error(), down);
  EXPECT_EQ(bridge_.decideFromPhone(1, true, "p").error(), down);
  EXPECT_EQ(bridge_.taskFacts("t1").error(), down);
  EXPECT_EQ(bridge_.undoFromPhone("t1").error(), down);
  EXPECT_EQ(bridge_.typeFromPhone("w1", "q", 1, "x").error(), down);
  EXPECT_EQ(bridge_.ticksFromPhone("w1", "q").error(), down);
  EXPECT_EQ(bridge_.toggleFromPhone("w1", "q", 1).error(), down);
  EXPECT_EQ(bridge_.submitFromPhone("w1", "q").error(), down);
  EXPECT_EQ(bridge_.stopFromPhone("w1").error(), down);
  EXPECT_EQ(bridge_.retryFromPhone("t1").error(), down);
  EXPECT_EQ(bridge_.diffFromPhone("t1", "a.c").error(), down);
}

TEST_F(PhoneBridgeTest, TicksOfTheFirstEntryOfTheTarget) {
  // Key 1 comes twice, first ticked and then not, and key 2 has no ticked at all. The result is
  // {1: true, 2 left out, 3: false} for keys 1 to 3 written as 1 true, 2 false, 3 false in the
  // check below.
  Json ticks = question("q1", {choice(1, true), choice(2, std::nullopt), choice(1, false), choice(3, false)});
  serve({{"inbox.list",
          {{"entries",
            {entry("w0", question("q1", Json::array())), entry("w1", ticks), entry("w2", std::nullopt),
             entry("w3", question("q9", Json::array())), entry("w3", question("q1", Json::array())),
             entry("w4", question("q1", Json::array()))}},
           {"waiting", 4}}}});
  EXPECT_EQ(bridge_.ticksFromPhone("w1", "q1"), (std::map<std::int64_t, bool>{{1, true}, {2, false}, {3, false}}));
  // A matching question without choices gives an empty map, which is a success and not a stale
  // question.
  EXPECT_EQ(bridge_.ticksFromPhone("w4", "q1"), (std::map<std::int64_t, bool>{}));
  std::string changed = "'s question changed before your answer went. Nothing was sent; look again.";
  // From here on come the ways to be stale: another question id, an entry with no question, a
  // target whose first entry has another question though its second would match, and a target that
  // isn't listed.
  EXPECT_EQ(bridge_.ticksFromPhone("w1", "q2").error(), (CoreRefusal{"stale", "w1" + changed}));
  EXPECT_EQ(bridge_.ticksFromPhone("w2", "q1").error(), (CoreRefusal{"stale", "w2" + changed}));
  EXPECT_EQ(bridge_.ticksFromPhone("w3", "q1").error(), (CoreRefusal{"stale", "w3" + changed}))
      << "only the first entry of a target counts";
  EXPECT_EQ(bridge_.ticksFromPhone("nobody", "q1").error(), (CoreRefusal{"stale", "nobody" + changed}));
  for (const auto& [method, params] : asked()) EXPECT_EQ(params, Json::object()) << "the list is read as it is";
}

TEST_F(PhoneBridgeTest, TaskFactsWithAndWithoutAPlan) {
  // The plan's lists differ in shape: by_task and by_others hold objects with a path, also_by_you
  // holds bare strings. They all end up as plain lists of paths in TaskFacts.
  serve({{"task.changes",
          {{"changes",
            {{{"path", "a.c"}, {"how", "added"}},
             {{"path", "b.c"}, {"how", "deleted"}},
             {{"path", "c.c"}, {"how", "edited"}},
             {{"path", "d.c"}, {"how", "renamed"}}}}}},
         {"snapshot.plan",
          {{"by_task", {{{"path", "a.c"}}, {{"path", "c.c"}}}},
           {"by_others", {{{"path", "x"}}}},
           {"also_by_you", {"y", "z"}}}}});
  using How = TaskOffer::Change::How;
  // "renamed" has no value of its own here and comes out as edited, as d.c shows.
  std::vector<TaskOffer::Change> changes{
      {"a.c", How::added}, {"b.c", How::deleted}, {"c.c", How::edited}, {"d.c", How::edited}};
  EXPECT_EQ(bridge_.taskFacts("t1"), (TaskFacts{changes, {"a.c", "c.c"}, {"x"}, {"y", "z"}}));
  EXPECT_EQ(asked().back(), (std::pair<std::string, Json>{"snapshot.plan", {{"task_id", "t1"}}}));

  // The plan is optional: when it is refused, the changes already read are still returned, with
  // the three path lists empty. A refused task.changes, by contrast, fails the whole call.
  replies_["snapshot.plan"] = refusal("no_snapshot", "That task has no snapshot.");
  EXPECT_EQ(bridge_.taskFacts("t1"), (TaskFacts{changes, {}, {}, {}}));
  replies_["snapshot.plan"] = {{"by_task", Json::array()}};
  EXPECT_EQ(bridge_.taskFacts("t1"), (TaskFacts{changes, {}, {}, {}})) << "a plan that doesn't decode counts as empty";
}

TEST_F(PhoneBridgeTest, TaskFactsStopAtAFailedChangesCall) {
  serve({{"task.changes", refusal("not_built", "That task is gone.")}, {"snapshot.plan", Json::object()}});
  EXPECT_EQ(bridge_.taskFacts("t1").error(), (CoreRefusal{"not_built", "That task is gone."}));
  // One request means the plan wasn't asked for once the changes had been refused.
  EXPECT_EQ(asked().size(), 1u);
}

TEST_F(PhoneBridgeTest, UndoCountsWhatWasPutBack) {
  serve({{"snapshot.restore",
          {{"restored", {"a", "b", "c"}},
           {"cannot_undo", {{{"what", "git push"}, {"why", "It reached the remote."}}}}}}});
  // The three restored paths are reduced to their count, 3, while what can't be undone keeps its
  // words and its reason.
  EXPECT_EQ(bridge_.undoFromPhone("t1"), (TaskOffer::Undone{3, {{"git push", "It reached the remote."}}}));
  EXPECT_EQ(asked().back().second, (Json{{"task_id", "t1"}, {"source", "phone"}}));
}

TEST_F(PhoneBridgeTest, DiffsNameTheAskedTaskAndPath) {
  Json hunks = {{{"lines",
                  {{{"kind", "same"}, {"text", "a"}, {"old", 1}, {"new", 1}},
                   {{"kind", "added"}, {"text", "b"}, {"new", 2}},
                   {{"kind", "removed"}, {"text", "c"}, {"old", 2}}}}}};
  serve({{"task.diff",
          {{"task_id", "other"},
           {"path", "elsewhere"},
           {"state", "lines"},
           {"added", 1},
           {"removed", 1},
           {"truncated", true},
           {"cut", true},
           {"said", "ignored"},
           {"hunks", hunks}}}});
  using Line = TaskDiff::Line;
  // The task and path are the ones asked for, t1 and a.c, not the "other" and "elsewhere" of the
  // reply, and the reply's cut and said leave no trace. A line has just the numbers of the sides
  // it exists on: an added line has no old number and a removed one no new number, held as nullopt
  // and not as 0.
  TaskDiff want{"t1",
                "a.c",
                TaskDiff::State::lines,
                1,
                1,
                true,
                false,
                {{{{Line::Kind::same, "a", 1, 1},
                   {Line::Kind::added, "b", std::nullopt, 2},
                   {Line::Kind::removed, "c", 2, std::nullopt}}}},
                std::nullopt};
  EXPECT_EQ(bridge_.diffFromPhone("t1", "a.c"), want);
  EXPECT_EQ(asked().back().second, (Json{{"task_id", "t1"}, {"path", "a.c"}})) << "reading says no source";

  // State names match by exact case, so "Lines" isn't "lines". A name that isn't recognised, such
  // as "gone", falls back to refused instead of failing the call.
  struct Case {
    const char* state;
    TaskDiff::State want;
  } states[] = {{"not_text", TaskDiff::State::notText}, {"too_large", TaskDiff::State::tooLarge},
                {"folder", TaskDiff::State::folder},    {"no_copy", TaskDiff::State::noCopy},
                {"refused", TaskDiff::State::refused},  {"Lines", TaskDiff::State::refused},
                {"gone", TaskDiff::State::refused}};
  for (const auto& c : states) {
    replies_["task.diff"]["state"] = c.state;
    EXPECT_EQ(bridge_.diffFromPhone("t1", "a.c")->state, c.want) << c.state;
  }
}

TEST_F(PhoneBridgeTest, ADiffWithoutTruncatedIsABadReply) {
  serve({{"task.diff", {{"state", "lines"}, {"added", 0}, {"removed", 0}, {"hunks", Json::array()}}}});
  auto diff = bridge_.diffFromPhone("t1", "a.c");
  ASSERT_FALSE(diff);
  // A reply that can't be decoded shares its code with a service that isn't running, so the
  // message is what tells the two apart. It names the method and the field that was absent.
  EXPECT_EQ(diff.error().code, "unreachable");
  EXPECT_TRUE(diff.error().message.starts_with("Vorn's service sent something unexpected: task.diff: "))
      << diff.error().message;
  EXPECT_NE(diff.error().message.find("truncated"), std::string::npos) << diff.error().message;
}

namespace {

// Provides only what every implementation must.
struct Minimal : PhoneAnswering {
  // An empty Result<void> is a success, so the refusals checked below can't come from these two
  // overrides.
  Result<void> answerFromPhone(std::string_view, std::string_view, std::int64_t) override { return {}; }
  Result<void> decideFromPhone(std::uint64_t, bool, std::string_view) override { return {}; }
};

}  // namespace

TEST(PhoneAnsweringDefaults, RefuseAtOnce) {
  // There is no fixture to set the language here. The bundle must stay alive through the checks,
  // since its destructor takes the English main bundle away again.
  auto english = LanguageBundle::english();
  Minimal minimal;
  CoreRefusal notHere{"not_here", "Vorn can't send that from the phone here. Answer it on the Mac."};
  EXPECT_EQ(minimal.diffFromPhone("t", "p").error(), (CoreRefusal{"unreachable", "Changes aren't available here."}));
  EXPECT_EQ(minimal.taskFacts("t").error(), (CoreRefusal{"unreachable", "Recaps aren't available here."}));
  EXPECT_EQ(minimal.undoFromPhone("t").error(), (CoreRefusal{"unreachable", "Undo isn't available here."}));
  EXPECT_EQ(minimal.ticksFromPhone("w", "q").error(), notHere);
  EXPECT_EQ(minimal.typeFromPhone("w", "q", 1, "x").error(), notHere);
  EXPECT_EQ(minimal.toggleFromPhone("w", "q", 1).error(), notHere);
  EXPECT_EQ(minimal.submitFromPhone("w", "q").error(), notHere);
  EXPECT_EQ(minimal.stopFromPhone("w").error(), notHere);
  EXPECT_EQ(minimal.retryFromPhone("t").error(), notHere);
}

TEST(TaskFactsDigest, FingerprintsTheThreeSortedPathLists) {
  // Facts with no paths still have a digest. The literal values in this case pin the exact
  // calculation, so a change to the hashing or the sorting fails here even if equal facts still
  // give equal digests.
  EXPECT_EQ((TaskFacts{}).digest(), "9e74a47bbdce6ce1");
  TaskFacts facts{{{"a.c", TaskOffer::Change::How::edited}}, {"c.c", "a.c"}, {"x"}, {"z", "y"}};
  EXPECT_EQ(facts.digest(), "339574199ef14a8d");
  // The changes don't enter it; the lists' order doesn't; which list a path is in does.
  auto same = facts;
  same.changes.clear();
  same.byTask = {"a.c", "c.c"};
  EXPECT_EQ(same.digest(), facts.digest());
  auto moved = facts;
  // Laid end to end, the sorted lists still read a.c, c.c, x, y, z after the move. The digest must
  // therefore depend on where one list stops and the next begins.
  moved.byOthers = {};
  moved.alsoByYou = {"x", "y", "z"};
  EXPECT_NE(moved.digest(), facts.digest());
  // Paths sort by their composed form: a decomposed "é" comes after "f", as the composed one does.
  EXPECT_EQ((TaskFacts{{}, {"e\xCC\x81", "f"}, {}, {}}).digest(), "bb529cdb350b893f");
}

TEST(TaskFactsDigest, OnlyATaskNobodyElseTouchedMayBeUndoneFromThePhone) {
  // Undo needs at least one path in byTask and none in the other two lists. The third case has a
  // change but no plan, which is what taskFacts gives when the plan is refused, so such a task
  // can't be undone from the phone.
  const std::pair<TaskFacts, bool> cases[] = {
      {{{}, {"a"}, {}, {}}, true},
      {{{}, {}, {}, {}}, false},
      {{{{"a", TaskOffer::Change::How::added}}, {}, {}, {}}, false},
      {{{}, {"a"}, {"a"}, {}}, false},
      {{{}, {"a"}, {}, {"a"}}, false},
  };
  for (const auto& [facts, may] : cases) EXPECT_EQ(facts.phoneMayUndo(), may) << facts.digest();
}
