// The person's part in agents talking: the checks of "talk.ask" and
// "talk.decide" in front of the talk book, through the dispatcher.
#include <gtest/gtest.h>

#include "service_answer_fixture.h"
#include "settings/settings.h"

namespace {

using namespace service_test;

// Two agents in Vorn's terminals and one, cy, in the person's own. The origin is what decides
// whether an agent may take part.
struct Talking : Served {
  Talking() {
    inbox->with([](inbox::Inbox& in) {
      in.upsert(Origin::Vorn, inbox_fixture::agent("%1", "ada"), std::nullopt);
      in.upsert(Origin::Vorn, inbox_fixture::agent("%2", "bob"), std::nullopt);
      in.upsert(Origin::Yours, inbox_fixture::agent("%3", "cy"), std::nullopt);
    });
  }
  service::Outcome ask(const char* params) { return service.dispatch("talk.ask", nlohmann::json::parse(params)); }
  service::Outcome decide(const char* params) { return service.dispatch("talk.decide", nlohmann::json::parse(params)); }
};

TEST(ServicePollTalk, AskingChecksTheSourceTheSettingAndTheAgents) {
  Talking t;
  // The phone is refused before its params are read.
  EXPECT_EQ(t.ask(R"({"source": "phone", "from": 7})").error(),
            service::not_from_phone("Asking another agent is on the Mac."));
  // Without a source the phone check lets the request through, and the missing fields are found
  // next.
  EXPECT_EQ(code(t.ask(R"({"from": "ada"})")), "bad_params");
  // cy is in the inbox, so it is the origin and not an unknown name that gets this refused.
  EXPECT_EQ(t.ask(R"({"from": "ada", "to": "cy", "text": "hi"})").error(),
            (service::Failure{"no_agent", "Only agents in Vorn's terminals can ask each other."}));
  // Both in Vorn's terminals: the talk book has its say.
  EXPECT_EQ(code(t.ask(R"({"from": "ada", "to": "bob", "text": "hi"})")), "talk_refused");

  // "nobody" isn't in the inbox, yet the answer is about the setting: with talking off, the
  // request is refused before the agents are looked up.
  ASSERT_TRUE(settings::update([](settings::Settings& s) { s.agents_talk = false; }));
  EXPECT_EQ(t.ask(R"({"from": "ada", "to": "nobody", "text": "hi"})").error(),
            (service::Failure{"talk_off", "Agents talking is off. Turn it on in Settings \u203a Agents talking."}));
}

TEST(ServicePollTalk, DecidingChecksTheActionWord) {
  Talking t;
  // From the phone, "edit" and "always" are stopped before the talk book. "Send" fails because
  // action words are matched with their case. The last two pass these checks, a phone's "send"
  // with a blank device among them, and are refused by the book itself.
  struct Case {
    const char* params;
    service::Failure failure;
  } cases[] = {
      {R"({"message": 1, "action": "edit", "text": "x", "source": "phone"})",
       service::not_from_phone("From the phone a request can only be sent or declined.")},
      {R"({"message": 1, "action": "always", "source": "phone"})",
       service::not_from_phone("From the phone a request can only be sent or declined.")},
      {R"({"message": 1, "action": "Send"})", {"bad_params", "no action Send"}},
      {R"({"message": 1, "action": "send", "source": "phone", "device": "  "})",
       {"talk_refused", "Agents can't talk to each other in this version of Vorn yet."}},
      {R"({"message": 1, "action": "always", "back": true})",
       {"talk_refused", "Agents can't talk to each other in this version of Vorn yet."}},
  };
  for (const auto& c : cases) EXPECT_EQ(t.decide(c.params).error(), c.failure) << c.params;
}

TEST(ServicePollTalk, AVoiceAnswerMeetsTheVoiceGateFirst) {
  Served s;
  const std::string question = R"(
────────────────────────────────────────────────────────────
 Bash command

   rm -rf / --no-preserve-root
   Clean everything

 Do you want to proceed?
 ❯ 1. Yes
   2. No

 Esc to cancel · Tab to amend
)";
  s.shows("ada", question);
  const std::string id = s.question_id("ada");
  // The rating is attached to the question by its id, so the screen has to be shown and the id
  // read first.
  s.inbox->with([&](inbox::Inbox& in) { in.set_risk(id, inbox_fixture::rated(risk::RiskLevel::risky)); });
  // Neither this call nor the next names the question. The spoken one is told that it needs a key
  // press and the other that the question is missing, which shows that the voice check runs first.
  auto spoken = s.service.dispatch("inbox.answer", {{"target", "ada"}, {"key", 1}, {"source", "voice"}});
  EXPECT_EQ(spoken.error(), (service::Failure{"needs_key", "This one needs a key press."}));
  EXPECT_EQ(s.service.dispatch("inbox.answer", {{"target", "ada"}, {"key", 1}}).error(),
            (service::Failure{"bad_params", "An answer must name the question it answers."}));
  // Both answers were refused before anything was sent to the pane.
  EXPECT_TRUE(s.fake.calls().empty());
}

}  // namespace
