/*
 * Drives the model's talk calls, and the saving of the talk settings, against a service that gives
 * scripted answers or refusals. A test sets the reply first, makes the call, then compares the
 * recorded parameters and the outcome handed back. Polls are counted as well, because some calls
 * must refresh the inbox after they succeed and others must not. The last test puts talk data into
 * an inbox reply and asks the model questions that it answers from that inbox.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::AppModel;
using VornKit::Ignored;
using VornShared::TalkDecision;

// A missing project is sent as an explicit null, not left out. The parameter checks compare whole
// JSON values, so {"name": "web"} without the project key would not match.
Json talker(const std::string& name, std::optional<std::string> project = std::nullopt) {
  return {{"name", name}, {"project", project ? Json(*project) : Json(nullptr)}};
}

// Only the id and the two names vary. The message belongs to thread "th1" and is still waiting,
// which is the state that waitingRequest looks for.
Json waitingMessage(std::uint64_t id, const std::string& from, const std::string& to) {
  return {{"id", id},      {"thread", "th1"},       {"from", talker(from)}, {"to", talker(to)},
          {"kind", "ask"}, {"text", "Which port?"}, {"at", 1700000000},     {"status", "waiting"}};
}

// The asker comes before the asked. Threads are open unless the last argument says otherwise.
Json threadOf(const std::string& id, const std::string& asker, const std::string& asked, bool resolved = false) {
  return {{"id", id},   {"asker", talker(asker)}, {"asked", talker(asked)},
          {"turns", 1}, {"paused", false},        {"resolved", resolved}};
}

// Inheriting the world gives each test a model and service of its own, so call counts start
// afresh, and lets the tests use their names directly.
class AgentTalkTest : public ::testing::Test, public ModelWorld {
 protected:
  // Adds the talk part to an ordinary inbox reply and then polls, since the model learns of it
  // through inbox.list. Use list() instead for an inbox without that part.
  void listWithTalk(Json entries, Json waiting, Json threads) {
    auto reply = inboxOf(entries);
    reply["talk"] = {{"waiting", waiting}, {"threads", threads}};
    service.answer("inbox.list", reply);
    poll();
  }
  // A poll shows up as an inbox.list call, so counting those calls tells whether the model
  // refreshed.
  std::size_t polls() const { return service.calls("inbox.list").size(); }
};

// A decision becomes an action word, plus its own value where it has one: edit adds "text" and
// always adds "back". Success brings one poll, and a refusal brings none.
TEST_F(AgentTalkTest, DecisionsSendTheirActionAndPollOnlyAfterSuccess) {
  service.answer("talk.decide", Json::object());
  struct Row {
    TalkDecision decision;
    Json params;
  } rows[] = {
      {{TalkDecision::send{}}, {{"message", 7}, {"action", "send"}}},
      {{TalkDecision::decline{}}, {{"message", 7}, {"action", "decline"}}},
      {{TalkDecision::edit{"Use 8080."}}, {{"message", 7}, {"action", "edit"}, {"text", "Use 8080."}}},
      {{TalkDecision::always{true}}, {{"message", 7}, {"action", "always"}, {"back", true}}},
  };
  for (const auto& row : rows) {
    auto before = polls();
    EXPECT_TRUE(outcome<Ignored>([&](auto done) { model->agentsModel().decide(7, row.decision, done); }));
    // Calls pile up from row to row, so the last one belongs to this row.
    EXPECT_EQ(service.calls("talk.decide").back(), row.params);
    EXPECT_EQ(polls(), before + 1) << row.params.dump();
  }
  // The service's code has to reach the caller unchanged inside the error, so that a message no
  // longer waiting can be told from other failures.
  service.refuse("talk.decide", "not_waiting", "That message isn't waiting any more.");
  auto before = polls();
  auto refused = outcome<Ignored>([&](auto done) { model->agentsModel().decide(7, {TalkDecision::send{}}, done); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(std::get<VornShared::CoreError::refused>(refused.error().value).code, "not_waiting");
  EXPECT_EQ(polls(), before);
}

TEST_F(AgentTalkTest, ThreadOperationsSendTheirParams) {
  using Op = std::function<void(std::function<void(AppModel::Outcome<Ignored>)>)>;
  // One side has a project and the other has none, so the revoke row covers both forms that
  // talker() builds.
  VornShared::TalkPair pair{{"api", "backend"}, {"web", std::nullopt}};
  // The operation is kept as a function taking its callback, which allows the same call to run
  // twice: once answered and once refused.
  struct Row {
    std::string method;
    Op op;
    Json params;
    bool polls;
  } rows[] = {
      {"talk.resume", [&](auto done) { model->agentsModel().resumeThread("th1", done); }, {{"thread", "th1"}}, false},
      {"talk.stop", [&](auto done) { model->agentsModel().stopThread("th1", done); }, {{"thread", "th1"}}, false},
      {"talk.dismiss", [&](auto done) { model->agentsModel().dismissThread("th1", done); }, {{"thread", "th1"}}, true},
      {"talk.revoke",
       [&](auto done) { model->agentsModel().revoke(pair, done); },
       {{"from", talker("api", "backend")}, {"to", talker("web")}},
       false},
      {"talk.note",
       [&](auto done) { model->agentsModel().addNote("ports", "8080 is taken", done); },
       {{"topic", "ports"}, {"text", "8080 is taken"}},
       false},
      {"talk.clear", [&](auto done) { model->agentsModel().clearTalk(done); }, Json::object(), false},
  };
  for (const auto& row : rows) {
    service.answer(row.method, Json::object());
    // Taken once, before the successful run, and used for both checks. For talk.dismiss the count
    // goes to before + 1 and stays there after the refusal; for the other rows it remains at
    // before throughout.
    auto before = polls();
    EXPECT_TRUE(outcome<Ignored>(row.op)) << row.method;
    EXPECT_EQ(service.calls(row.method).back(), row.params) << row.method;
    EXPECT_EQ(polls(), before + (row.polls ? 1 : 0)) << row.method;
    service.refuse(row.method, "no_thread", "There's no such thread.");
    EXPECT_FALSE(outcome<Ignored>(row.op)) << row.method;
    EXPECT_EQ(polls(), before + (row.polls ? 1 : 0)) << row.method << ": no poll after a failure";
  }
}

// The caller gets the thread id after the refresh has been asked for, not before it.
TEST_F(AgentTalkTest, AskingAnAgentReturnsTheThreadAfterAPoll) {
  service.answer("talk.ask", {{"thread", "th9"}});
  // Noted inside the callback, because a count read after the call has ended couldn't show which
  // came first, the poll or the callback.
  std::size_t pollsWhenHanded = 0;
  std::optional<AppModel::Outcome<std::string>> got;
  model->agentsModel().askAgent("api", "web", "Which port?", [&](AppModel::Outcome<std::string> o) {
    pollsWhenHanded = polls();
    got = std::move(o);
  });
  main.drain();
  // Checks two layers: that the callback ran at all, and that the outcome it brought is a success.
  // The double dereference below relies on both.
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, "th9");
  EXPECT_EQ(pollsWhenHanded, 1u);
  EXPECT_EQ(service.calls("talk.ask").at(0), (Json{{"from", "api"}, {"to", "web"}, {"text", "Which port?"}}));

  // The key is "threads" where "thread" is expected, so the reply fails to decode. A failed ask
  // doesn't poll, and the count stays at 1.
  service.answer("talk.ask", {{"threads", "th9"}});
  auto bad = outcome<std::string>([&](auto done) { model->agentsModel().askAgent("api", "web", "x", done); });
  EXPECT_FALSE(bad) << "a reply without thread doesn't decode";
  EXPECT_EQ(polls(), 1u);
}

// An empty list is accepted, as with the notes in the first reply, but a missing one is not. The
// second reply has three empty lists and no "allowed", and the whole book fails.
TEST_F(AgentTalkTest, TheBookIsFetchedAndAReplyLackingAKeyFails) {
  service.answer("talk.list", {{"threads", Json::array({threadOf("th1", "api", "web")})},
                               {"messages", Json::array({waitingMessage(1, "api", "web")})},
                               {"notes", Json::array()},
                               {"allowed", Json::array({{{"from", talker("api")}, {"to", talker("web")}}})}});
  auto book = outcome<VornShared::TalkBook>([&](auto done) { model->agentsModel().talkBook(done); });
  ASSERT_TRUE(book);
  EXPECT_EQ(book->threads.at(0).id, "th1");
  EXPECT_EQ(book->allowed.at(0).to.name, "web");
  EXPECT_EQ(service.calls("talk.list").at(0), Json::object());
  service.answer("talk.list", {{"threads", Json::array()}, {"messages", Json::array()}, {"notes", Json::array()}});
  EXPECT_FALSE(outcome<VornShared::TalkBook>([&](auto done) { model->agentsModel().talkBook(done); }));
}

// Saving talk settings is a read followed by a write. The threshold and never_send_to_model come
// from settings.get and are sent back beside the four talk values, while keys such as "model" and
// "configured" are left out of the request.
TEST_F(AgentTalkTest, SavingTalkKeepsTheOtherSettings) {
  Json settings = {{"threshold_secs", 90}, {"never_send_to_model", true}, {"provider_key_set", false},
                   {"model", "m"},         {"model_is_default", true},    {"models", Json::array()},
                   {"configured", true}};
  service.answer("settings.get", settings);
  service.answer("settings.set", settings);
  auto saved = outcome<VornKit::VornSettings>(
      [&](auto done) { model->settingsModel().saveTalk(true, VornShared::TalkLevel::everythingFreely, 8, 20, done); });
  ASSERT_TRUE(saved) << saved.error().errorDescription();
  EXPECT_EQ(service.calls("settings.set").at(0), (Json{{"threshold_secs", 90},
                                                       {"never_send_to_model", true},
                                                       {"agents_talk", true},
                                                       {"talk_level", "everything_freely"},
                                                       {"talk_turns", 8},
                                                       {"talk_rate", 20}}));
  settings["threshold_secs"] = nullptr;
  service.answer("settings.get", settings);
  (void)outcome<VornKit::VornSettings>(
      [&](auto done) { model->settingsModel().saveTalk(false, VornShared::TalkLevel::askEveryTime, 1, 1, done); });
  EXPECT_EQ(service.calls("settings.set").at(1)["threshold_secs"], nullptr);

  // The read fails first, so the call ends before settings.set and the count stays at the two
  // earlier saves.
  service.refuse("settings.get", "internal", "no");
  EXPECT_FALSE(outcome<VornKit::VornSettings>(
      [&](auto done) { model->settingsModel().saveTalk(true, VornShared::TalkLevel::askEveryTime, 1, 1, done); }));
  EXPECT_EQ(service.calls("settings.set").size(), 2u) << "nothing is set when the settings can't be read";
}

TEST_F(AgentTalkTest, QuestionsAnsweredFromTheLastInbox) {
  auto mine = entry("api");
  mine["origin"] = "vorn";
  auto other = entry("web");
  other["origin"] = "vorn";
  auto outside = entry("cli");
  // The next four differ in what they wait on: stuck has a question marked unsure, asks will have
  // a talk message waiting, clear has a plain question, and bare needs the person but gets no
  // question.
  auto stuck = asking("stuck");
  stuck["question"]["confidence"] = "unsure";
  auto asks = asking("asks");
  auto clear = asking("clear");
  auto bare = entry("bare", "blocked");
  bare["needs_you"] = true;

  list(Json::array({mine, other, outside}));
  EXPECT_TRUE(model->agentsModel().askable(decoded(mine)).empty()) << "no talk part: nothing";
  EXPECT_FALSE(model->agentsModel().needsTerminal(decoded(stuck)));

  // Thread th0 is finished, th1 runs from web to api, and th2 from api to cli. Message 3 was sent
  // by asks, which ties it to that agent.
  listWithTalk(
      Json::array({mine, other, outside, stuck, asks, clear, bare}), Json::array({waitingMessage(3, "asks", "web")}),
      Json::array({threadOf("th0", "web", "api", true), threadOf("th1", "web", "api"), threadOf("th2", "api", "cli")}));
  // Web is the one agent besides api itself whose origin is set to "vorn" here, so the list has a
  // single member: the asker is never offered to itself.
  auto askable = model->agentsModel().askable(decoded(mine));
  ASSERT_EQ(askable.size(), 1u);
  EXPECT_EQ(askable[0].target, "web");
  EXPECT_EQ(model->agentsModel().waitingRequest(decoded(asks))->id, 3u);
  EXPECT_FALSE(model->agentsModel().waitingRequest(decoded(mine)));

  // The pair holds the thread and the name at its other end, whichever side asked. For api, th1
  // comes before th2 and gives web, which asked; for cli, th2 gives api.
  auto talking = model->agentsModel().talking(decoded(mine));
  ASSERT_TRUE(talking);
  EXPECT_EQ(talking->first.id, "th1") << "a finished thread is passed over";
  EXPECT_EQ(talking->second, "web");
  EXPECT_EQ(model->agentsModel().talking(decoded(outside))->second, "api");
  EXPECT_FALSE(model->agentsModel().talking(decoded(entry("nobody"))));

  // An unsure question, or a need with no question to show, sends the person to the terminal. A
  // question without doubt can be answered where it is shown, and an agent that needs nothing is
  // left alone.
  EXPECT_TRUE(model->agentsModel().needsTerminal(decoded(stuck)));
  EXPECT_TRUE(model->agentsModel().needsTerminal(decoded(bare)));
  EXPECT_FALSE(model->agentsModel().needsTerminal(decoded(asks))) << "it waits on its own talk request";
  EXPECT_FALSE(model->agentsModel().needsTerminal(decoded(clear)));
  EXPECT_FALSE(model->agentsModel().needsTerminal(decoded(mine)));
}

}  // namespace
}  // namespace VornKitTest
