// The person's part in agents talking: the checks of "talk.ask" and
// "talk.decide" in front of the talk book, through the dispatcher.
#include <gtest/gtest.h>

#include "support/service_answer_fixture.h"
#include "settings/settings.h"

namespace {

using namespace service_test;

// Two agents come from Vorn and one, cy, from Yours. The difference in origin matters: ada and bob
// may ask each other, while an ask that involves cy is refused.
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

// The checks run in a fixed order, and the inputs are chosen so that a swap would show: the first
// one breaks two rules at once, and its answer tells which rule is judged first.
TEST(ServicePollTalk, AskingChecksTheSourceTheSettingAndTheAgents) {
  Talking t;
  // The phone is refused before its params are read.
  EXPECT_EQ(t.ask(R"({"source": "phone", "from": 7})").error(),
            service::not_from_phone("Asking another agent is on the Mac."));
  EXPECT_EQ(code(t.ask(R"({"from": "ada"})")), "bad_params");
  EXPECT_EQ(t.ask(R"({"from": "ada", "to": "cy", "text": "hi"})").error(),
            (service::Failure{"no_agent", "Only agents in Vorn's terminals can ask each other."}));
  // Both in Vorn's terminals: the talk book has its say.
  EXPECT_EQ(t.ask(R"({"from": "ada", "to": "bob", "text": "hi"})"),
            nlohmann::json::parse(R"({"thread":"t1","message":1})"));
  // Both names are the same valid agent, so the check on terminals passes and the refusal comes
  // from a later step, with the code talk_refused.
  EXPECT_EQ(t.ask(R"({"from": "ada", "to": "ada", "text": "hi"})").error(),
            (service::Failure{"talk_refused", "An agent can't ask itself."}));

  // Comes last because asks are refused from here on. The next ask names an agent that does not
  // exist and still gets talk_off, which shows that the setting is judged before the agents.
  ASSERT_TRUE(settings::update([](settings::Settings& s) { s.agents_talk = false; }));
  EXPECT_EQ(t.ask(R"({"from": "ada", "to": "nobody", "text": "hi"})").error(),
            (service::Failure{"talk_off", "Agents talking is off. Turn it on in Settings \u203a Agents talking."}));
}

// No message has been asked for yet, so "There is no such message." means that a request got past
// the checks on source and action. That is how "always" is shown to be refused from the phone but
// let through without it. Action words are matched with case, hence "no action Send".
TEST(ServicePollTalk, DecidingChecksTheActionWord) {
  Talking t;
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
       {"talk_refused", "There is no such message."}},
      {R"({"message": 1, "action": "always", "back": true})", {"talk_refused", "There is no such message."}},
  };
  for (const auto& c : cases) EXPECT_EQ(t.decide(c.params).error(), c.failure) << c.params;
}

TEST(ServicePollTalk, TheTalkBookAsTheAppSeesIt) {
  Talking t;
  // Creates thread t1 with message 1, written by the user. The ask made below becomes message 2 in
  // a second thread; the numbers used later rely on this order.
  ASSERT_TRUE(t.ask(R"({"from": "ada", "to": "bob", "text": "Which port?"})"));
  t.talk->with([](talk::Talk& book) {
    // With this level the agent's own ask has to wait for approval, which gives the listing and
    // the poll one waiting message to show.
    book.level = talk::Level::ask_every_time;
    EXPECT_TRUE(book.ask({"bob", std::nullopt}, {"ada", std::nullopt}, true, "Bump the version.", 1));
    // Set directly in the book, so that the summary line and talk_changes have a change to report.
    book.book.threads[0].changes = "Changed README.md";
  });
  auto call = [&](const char* method, const char* params) {
    return t.service.dispatch(method, nlohmann::json::parse(params));
  };
  EXPECT_EQ(call("talk.note", R"({"topic": "db", "text": " Use UUIDs. "})"), nlohmann::json::object());
  // A topic that is not a string is answered in the talk book's own words, as talk_refused, and
  // not as bad_params.
  EXPECT_EQ(call("talk.note", R"({"topic": 7, "text": "x"})").error(),
            (service::Failure{"talk_refused", "A note needs a topic of up to 80 characters."}));
  EXPECT_EQ(call("talk.note", "null").error(), (service::Failure{"talk_refused", "The message is empty."}));

  // The note was filed under "db" and is found with "DB". Its text has lost the spaces around it.
  auto notes = call("notes.list", R"({"topic": "DB"})");
  ASSERT_TRUE(notes);
  EXPECT_EQ((*notes)["notes"][0]["text"], "Use UUIDs.");
  EXPECT_EQ((*notes)["notes"][0]["from"], "you");
  // A topic of the wrong type is no error here; the note is still listed.
  EXPECT_EQ((*call("notes.list", R"({"topic": 3})"))["notes"].size(), 1u);

  auto list = call("talk.list", "{}");
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)["threads"].size(), 2u);
  EXPECT_EQ((*list)["threads"][0]["line"], "ada asked bob \u00b7 asked \u00b7 question led to changes");
  EXPECT_EQ((*list)["messages"][0]["written_by_user"], true);
  EXPECT_EQ((*list)["messages"][1]["reason"], "approval");
  EXPECT_EQ((*list)["allowed"], nlohmann::json::array());

  auto polled = call("inbox.list", "{}");
  ASSERT_TRUE(polled);
  // Two messages exist, but one of them was written by the user and does not wait, so the count is
  // 1.
  EXPECT_EQ((*polled)["talk_waiting"], 1);
  EXPECT_EQ((*polled)["talk"]["waiting"][0]["text"], "Bump the version.");
  EXPECT_EQ((*polled)["talk"]["threads"].size(), 2u);
  EXPECT_EQ((*polled)["talk_changes"], nlohmann::json::parse(R"([{"thread": "t1", "changes": "Changed README.md",
                                       "line": "ada asked bob \u00b7 asked \u00b7 question led to changes"}])"));

  for (const char* method : {"talk.stop", "talk.resume", "talk.dismiss", "talk.told_changes"})
    EXPECT_EQ(call(method, R"({"thread": "t1"})"), nlohmann::json::object()) << method;
  // A thread that does not exist is accepted quietly, unlike a missing thread key, which is
  // bad_params on the next line.
  EXPECT_EQ(call("talk.told_changes", R"({"thread": "t9"})"), nlohmann::json::object());
  EXPECT_EQ(code(call("talk.told_changes", "{}")), "bad_params");
  // Revoking a pair that was not allowed succeeds too; the allowed list above was empty.
  EXPECT_EQ(call("talk.revoke", R"({"from": {"name": "a"}, "to": {"name": "b"}})"), nlohmann::json::object());
  EXPECT_EQ(code(call("talk.revoke", R"({"from": "a"})")), "bad_params");
  EXPECT_EQ(call("talk.clear", "null"), nlohmann::json::object());
  EXPECT_EQ((*call("talk.list", "{}"))["threads"], nlohmann::json::array());
  // Message 2 was waiting until talk.clear, so clearing drops pending requests as well as finished
  // threads.
  EXPECT_EQ(call("talk.decide", R"({"message": 2, "action": "send"})").error(),
            (service::Failure{"talk_refused", "There is no such message."}));
}

// Fifty agents asking fifty times each, long texts: what the inbox carries
// stays within what may wait for the person, however long the flood.
TEST(ServicePollTalk, AFloodOfAsksLeavesTheListingBounded) {
  Talking t;
  const std::string text(1900, 'x');
  std::size_t refused = 0;
  // Asks the book directly, without the dispatcher, because senders such as a0 are not in the
  // inbox and would be refused there.
  t.talk->with([&](talk::Talk& book) {
    for (int a = 0; a < 50; ++a)
      for (int i = 0; i < 50; ++i)
        refused += book.ask({"a" + std::to_string(a), std::nullopt}, {"ada", std::nullopt}, true, text, 100).has_value()
                       ? 0
                       : 1;
  });
  // 50 agents times 50 asks make 2500; with 2400 refused, 100 are left waiting, the number that
  // the listing must show below.
  EXPECT_EQ(refused, 2400u);
  // Takes the text as it is sent and not a parsed value, since the size in bytes is what gets
  // measured. The limit is 100 * (1900 + 400 + 1000) = 330000 bytes, while 2500 unrefused texts
  // would need 4750000 for their content alone.
  const std::string listed = service::inbox_list_wire(t.service, nlohmann::json::object());
  const auto polled = nlohmann::json::parse(listed);
  EXPECT_EQ(polled["talk_waiting"], 100);
  EXPECT_EQ(polled["talk"]["waiting"].size(), 100u);
  EXPECT_EQ(polled["talk"]["threads"].size(), 100u);
  // Each waiting message with its thread's summary, and room for the rest.
  EXPECT_LT(listed.size(), 100u * (text.size() + 400 + 1000));
  EXPECT_EQ((*t.service.dispatch("talk.list", nlohmann::json::object()))["messages"].size(), 100u);
}

// The spoken answer names no question, which is an error in itself, yet it gets needs_key: the
// voice gate is judged first. The same answer without the voice source then meets the check on the
// question.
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
  // The id exists once the question is shown, and the risk is filed under that id, so these three
  // steps have to stay in this order.
  const std::string id = s.question_id("ada");
  s.inbox->with([&](inbox::Inbox& in) { in.set_risk(id, inbox_fixture::rated(risk::RiskLevel::risky)); });
  auto spoken = s.service.dispatch("inbox.answer", {{"target", "ada"}, {"key", 1}, {"source", "voice"}});
  EXPECT_EQ(spoken.error(), (service::Failure{"needs_key", "This one needs a key press."}));
  EXPECT_EQ(s.service.dispatch("inbox.answer", {{"target", "ada"}, {"key", 1}}).error(),
            (service::Failure{"bad_params", "An answer must name the question it answers."}));
  // Neither refused answer may have led to a call on the fake, so no key press went out.
  EXPECT_TRUE(s.fake.calls().empty());
}

}  // namespace
