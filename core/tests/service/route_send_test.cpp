// Sending a request to an agent, the route preview and suggested next
// steps, on a service whose pane servers are a scripted fake.
#include <gtest/gtest.h>

#include "../ai/standin.h"
#include "elsewhere/elsewhere.h"
#include "service/router_requests.h"
#include "settings/settings.h"
#include "support/service_answer_fixture.h"
#include "test_paths.h"

namespace {

using service_test::Served;
using Json = nlohmann::json;

// A recorded conversation whose last message is the sentence expected from `agent.chat` below.
const std::string kTranscript = test_paths::source_dir() + "/core/tests/fixtures/session/claude/bash_rm.jsonl";

// Adds short ways to set up agents and to call the service by method name and JSON, so the tests
// also cover how params are read and results are written.
struct Sending : Served {
  void agent(const std::string& name, const std::string& kind, panex::AgentState state,
             panex::Origin origin = panex::Origin::Yours, const std::string& pane = "%1",
             std::optional<question::Question> question = std::nullopt, std::string cwd = "/src/app") {
    auto a = inbox_fixture::agent(pane, name, state, kind, cwd);
    inbox->with([&](inbox::Inbox& in) { in.upsert(origin, a, question); });
  }
  // For calls that should succeed: a failure is recorded and null comes back, so the test runs on.
  // Tests that expect a failure use `dispatch` directly.
  Json call(const std::string& method, Json params) {
    auto got = service.dispatch(method, params);
    EXPECT_TRUE(got) << method << ": " << got.error().message;
    return got ? *got : Json();
  }
  Json send(const std::string& target, bool confirm = false) {
    return call("router.send", {{"target", target}, {"text", "fix the tests"}, {"confirm", confirm}});
  }
  // The ASSERT leaves only this helper when saving fails; the calling test carries on.
  void never_send_to_model() {
    settings::Settings s;
    s.never_send_to_model = true;
    ASSERT_TRUE(s.save());
  }
};

TEST(ServiceSend, OutcomesByTheAgentsState) {
  Sending s;
  s.agent("cody", "codex", panex::AgentState::Working);
  s.agent("clara", "claude", panex::AgentState::Working, panex::Origin::Vorn, "%2");
  s.agent("ada", "claude", panex::AgentState::Blocked, panex::Origin::Yours, "%3", inbox_fixture::asking());

  // An unknown agent is a normal result with an outcome, not a failure, or `call` would have
  // recorded one.
  EXPECT_EQ(s.send("nobody"),
            (Json{{"outcome", "gone"}, {"message", "That agent is no longer running. Pick another."}}));
  const Json blocked = {{"outcome", "blocked"}, {"message", "ada is waiting on a question \u2014 answer that first."}};
  EXPECT_EQ(s.send("ada"), blocked);
  // Confirming doesn't get past a waiting question; it only helps with an agent that is working.
  EXPECT_EQ(s.send("ada", true), blocked);
  EXPECT_EQ(s.send("cody"), (Json{{"outcome", "needs_confirm"},
                                  {"message", "cody is working. Sending now may interrupt it. Send anyway?"}}));
  EXPECT_TRUE(s.fake.calls().empty()) << "nothing typed";

  EXPECT_EQ(s.send("cody", true), (Json{{"outcome", "sent"}, {"target", "cody"}}));
  // clara is working just as cody is, but as a claude agent she gets the text without being asked
  // about first.
  EXPECT_EQ(s.send("clara"), (Json{{"outcome", "sent"}, {"target", "clara"}}));
  // An agent of Vorn's own is reached through `--session vorn`, one of the person's without it.
  // The `--` keeps a text that begins with a dash from being taken for an option.
  EXPECT_EQ(s.fake.calls(),
            (service_test::Calls{{"agent", "prompt", "cody", "--", "fix the tests"},
                                 {"--session", "vorn", "agent", "prompt", "clara", "--", "fix the tests"}}));
}

TEST(ServiceSend, FailuresOfTheRoad) {
  Sending s;
  s.agent("cody", "codex", panex::AgentState::Idle);
  // The error is JSON, so its code and message are lifted out into "panex refused
  // (agent_not_found): no cody" and not shown raw.
  s.fake.on("agent prompt").fails(1, R"({"error":{"code":"agent_not_found","message":"no cody"}})");
  auto failed = s.service.dispatch("router.send", {{"target", "cody"}, {"text", "hi"}});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (service::Failure{"panex_failed", "panex refused (agent_not_found): no cody"}));
  // A new agent needs our own terminals, still being set up here.
  auto fresh = s.service.dispatch("router.send", {{"target", "__new__"}, {"text", "hi"}});
  ASSERT_TRUE(fresh);
  EXPECT_EQ((*fresh)["outcome"], "not_ready");
}

TEST(ServicePreview, TheMentionedFolderAndTheManualNote) {
  Sending s;
  // It is the folder that matches, not the name: "SHOP" in the text meets the last part of
  // "/w/Shop" whatever the case, and the agent working there is suggested.
  s.agent("shopper", "claude", panex::AgentState::Idle, panex::Origin::Yours, "%1", std::nullopt, "/w/Shop");
  s.agent("x", "claude", panex::AgentState::Idle, panex::Origin::Yours, "%2", std::nullopt, "/w/a");
  // With the model off the candidates stay empty, but a folder named in the text still gives a
  // suggestion.
  s.never_send_to_model();
  EXPECT_EQ(s.call("router.preview", {{"text", "In the SHOP repo, fix a bug"}}),
            (Json{{"mode", "manual"},
                  {"text", "In the SHOP repo, fix a bug"},
                  {"candidates", Json::array()},
                  {"suggestion", "shopper"},
                  {"note", "Routing by model is off. Pick an agent below."}}));
  EXPECT_EQ(s.call("router.preview", {{"text", "a b c"}})["suggestion"], nullptr) << "one-byte folders never match";
}

TEST(ServicePreview, TheAiServicesRanking) {
  ai_test::Standin standin;
  Sending s;
  ai_test::UsingUrl url(standin.url());
  ai::use_credentials(std::make_shared<ai_test::Counted>(ai_test::kToken), standin.cert());
  s.agent("cody", "codex", panex::AgentState::Working);
  // The scripted reply holds only targets and reasons. State and disposition are added on our
  // side: cody is working, so "confirm", as when sending to him; `__new__` has no state and gets
  // "new". The first candidate becomes the suggestion.
  standin.script("/v1/route", 200,
                 R"({"candidates":[{"target":"cody","reason":"its folder"},{"target":"__new__","reason":"fresh"}]})");
  const Json preview = s.call("router.preview", {{"text", "fix app"}});
  // The credentials are set for the whole process, so they are taken back before the comparison
  // and don't reach later tests.
  ai::use_credentials(nullptr, std::nullopt);
  EXPECT_EQ(preview,
            (Json{{"mode", "model"},
                  {"text", "fix app"},
                  {"candidates",
                   {{{"target", "cody"}, {"reason", "its folder"}, {"state", "working"}, {"disposition", "confirm"}},
                    {{"target", "__new__"}, {"reason", "fresh"}, {"state", ""}, {"disposition", "new"}}}},
                  {"suggestion", "cody"},
                  {"note", nullptr}}));
}

TEST(ServiceSuggest, StepsAfterTheAgentsLastWords) {
  Sending s;
  s.agent("ada", "claude", panex::AgentState::Idle);
  // An agent without a conversation gives an empty list of steps, while an unknown one is a
  // failure.
  EXPECT_EQ(s.call("agent.suggest", {{"target", "ada"}}), (Json{{"steps", Json::array()}})) << "no conversation";
  auto gone = s.service.dispatch("agent.suggest", {{"target", "nobody"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), (service::Failure{"no_such_agent", "That agent is no longer running."}));

  // An outside agent's conversation comes through the table of outside agents.
  elsewhere::Found ext{.started = "Mon Dec 1 10:00:00 2025",
                       .cwd = "/w/ext",
                       .session_id = "s1",
                       .transcript = kTranscript,
                       .kind = "claude",
                       .pid = 77,
                       .state = panex::AgentState::Idle};
  // The record carries no name for the agent; "ext", by which it is called below, is the last part
  // of its folder.
  elsewhere::update(*s.inbox, {ext}, {});
  const Json chat = s.call("agent.chat", {{"target", "ext"}});
  EXPECT_EQ(chat["available"], true);
  EXPECT_EQ(chat["messages"].back()["text"], "I removed the build folder.");
  auto off = s.service.dispatch("agent.suggest", {{"target", "ext"}});
  // Emptied before the ASSERT, which could leave the test early with the outside agent still in
  // the table.
  elsewhere::update(*s.inbox, {}, {});
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error(), (service::Failure{"no_suggestions", "Routing by model is off. Pick an agent below."}))
      << "suggestions are off by default";
}

}  // namespace
