// The checks in front of answering: agents outside the pane servers, the
// phone's limits, the voice's limits and stopping an agent from the phone.
#include <gtest/gtest.h>

#include "service/mark_hands.h"
#include "support/service_answer_fixture.h"

namespace {

using namespace inbox_fixture;
using namespace service_test;
using question::ChoiceKind;

// A question whose choices are a plain yes, a lasting yes, a chat choice,
// a typed choice and a no.
question::Question offering(std::optional<std::string> command = "npm test") {
  // The fixture's question supplies everything but the command and the choices. The keys 1 to 5
  // set below are what the tests pass as the picked option, so their numbers must stay in step
  // with the tables.
  question::Question q = asking();
  q.command = std::move(command);
  q.choices = {{.label = "Yes", .key = 1},
               {.label = "Yes, and don't ask again", .key = 2, .lasting = true},
               {.label = "Chat about this", .key = 3, .kind = ChoiceKind::chat},
               {.label = "Type something", .key = 4, .kind = ChoiceKind::typed},
               {.label = "No", .key = 5, .declines = true}};
  return q;
}

struct Gates : Served {
  // Puts one agent in pane "%1". The question and the state are set apart, so a test can have an
  // agent that is blocked without asking, or idle while asking. The question is captured by
  // reference and moved from the parameter, which this call owns.
  void asks(std::optional<question::Question> q, Origin origin = Origin::Yours, std::string name = "ada",
            AgentState state = AgentState::Blocked, std::string kind = "claude") {
    inbox->with([&](inbox::Inbox& in) { in.upsert(origin, agent("%1", name, state, kind), std::move(q)); });
  }
};

// The two refusals have different words: key 2 because its yes lasts beyond this question, key 3
// because a chat choice needs the Mac.
TEST(ServiceGates, PhoneMayNotPickLastingOrChatChoices) {
  Gates g;
  g.asks(offering());
  EXPECT_EQ(service::phone_may_answer(g.service, "ada", 2),
            service::not_from_phone("That option also answers later questions. Answer it on the Mac."));
  EXPECT_EQ(service::phone_may_answer(g.service, "ada", 3),
            service::not_from_phone("That option is answered on the Mac."));
  // A typed choice and a no pass like the plain yes. Key 9 isn't offered at all and passes too,
  // because this check only refuses choices it finds. The key is printed as int, since a uint8_t
  // would come out as a character.
  for (std::uint8_t key : {1, 4, 5, 9})
    EXPECT_EQ(code(service::phone_may_answer(g.service, "ada", key)), "ok") << int(key);
  // Whatever is missing is for the answering to report.
  EXPECT_EQ(code(service::phone_may_answer(g.service, "nobody", 2)), "ok");
}

// Only a yes is held back, and for either of two reasons: the command is rated risky, or it is too
// long for the card. Length counts whatever the rating, so five short lines rated low need the
// key, while four lines with trailing breaks don't. A lasting yes, key 2, is no obstacle for the
// voice.
TEST(ServiceGates, VoiceMayNotSayYesToRiskyOrLongCommands) {
  struct Case {
    std::optional<std::string> command;
    std::optional<risk::RiskLevel> level;
    std::uint8_t key;
    const char* code;
  } cases[] = {
      {"npm test", risk::RiskLevel::low, 1, "ok"},
      {"rm -rf /", risk::RiskLevel::risky, 1, "needs_key"},
      {"rm -rf /", risk::RiskLevel::risky, 5, "ok"},  // saying no
      {"rm -rf /", risk::RiskLevel::risky, 4, "ok"},  // a typed choice
      {"rm -rf /", risk::RiskLevel::risky, 3, "ok"},  // a chat choice
      {std::nullopt, risk::RiskLevel::check, 1, "ok"},
      {std::string(300, 'x'), risk::RiskLevel::check, 1, "ok"},
      {std::string(301, 'x'), risk::RiskLevel::check, 1, "needs_key"},
      {"a\nb\nc\nd\ne", risk::RiskLevel::low, 1, "needs_key"},
      {"a\nb\nc\nd\n\n", risk::RiskLevel::low, 2, "ok"},
  };
  for (const auto& c : cases) {
    Gates g;
    question::Question q = offering(c.command);
    g.asks(q);
    const std::string id = g.question_id("ada");
    // The rating is tied to the question's id, so the question has to be in the inbox before it
    // can be rated.
    if (c.level) g.inbox->with([&](inbox::Inbox& in) { in.set_risk(id, rated(*c.level)); });
    // The message shows just the first 20 characters, enough to tell the rows apart without
    // printing 300 of them.
    EXPECT_EQ(code(service::voice_may_answer(g.service, "ada", c.key)), c.code)
        << c.command.value_or("(none)").substr(0, 20) << " key " << int(c.key);
  }
}

// A command is cut when it has more than 300 characters or more than four lines, after trailing
// breaks are dropped. So 150 + 1 break + 149 makes 300 and fits, and one more character is cut.
// Empty lines in the middle count: "a", three empty lines and "b" make five. The vertical tab,
// form feed and Unicode separators break lines too. An accented letter is one character though it
// takes two bytes in UTF-8.
TEST(ServiceGates, CardCutsLongCommands) {
  struct Case {
    std::string command;
    bool cut;
  } cases[] = {
      {std::string(300, 'x'), false},
      {std::string(301, 'x'), true},
      {std::string(150, 'x') + "\n" + std::string(149, 'y'), false},  // a line break counts one
      {std::string(150, 'x') + "\n" + std::string(150, 'y'), true},
      {std::string(150, 'x') + "\r\n" + std::string(149, 'y'), false},  // CR LF is one break
      {std::string(298, 'x') + "\r\n\r\n\r\n", false},                  // trailing breaks don't count
      {"a\nb\nc\nd", false},
      {"a\nb\nc\nd\ne", true},
      {"a\r\nb\r\nc\r\nd", false},
      {"a\u2028b\u0085c\u000bd\u000ce", true},
      {"a\u2029\u2029\u2029\u2029", false},
      {"a\n\n\n\nb", true},
      {std::string(299, 'x') + "\n", false},
      {"\u00e9" + std::string(299, 'x'), false},  // characters, not bytes
      {"  \t  ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(service::card_cuts(c.command), c.cut) << c.command.substr(0, 40);
}

TEST(ServiceGates, OutsideAgentsAreOnlyRead) {
  Gates g;
  // Both agents ask the same question and differ in name and origin, so a different result for
  // them can only come from where they run.
  g.asks(offering(), Origin::Elsewhere, "far");
  g.asks(offering(), Origin::Yours, "ada");
  const std::string refusal = "far runs outside Vorn. Answer it where you started it.";
  for (const char* method : {"allow.add", "agent.type", "router.send", "inbox.answer", "inbox.toggle", "inbox.submit",
                             "inbox.screen", "agent.interrupt"}) {
    // One object carries the fields of all these methods, so the same params serve each of them.
    // The check needs only the target.
    const nlohmann::json params = {{"target", "far"}, {"key", 1}, {"text", "hello"}, {"question", "q1"}};
    EXPECT_EQ(service::only_read(g.service, method, params), (service::Failure{"elsewhere", refusal})) << method;
    nlohmann::json other = params;
    other["target"] = "ada";
    EXPECT_EQ(code(service::only_read(g.service, method, other)), "ok") << method;
  }
  // The array form of a record names the same agent.
  EXPECT_EQ(code(service::only_read(g.service, "inbox.answer", nlohmann::json::parse(R"(["far", 1, null, "q1"])"))),
            "elsewhere");
  // The target is the first element whatever the method's other fields are.
  EXPECT_EQ(code(service::only_read(g.service, "agent.type", nlohmann::json::parse(R"(["far", "hello"])"))),
            "elsewhere");
  // Other methods, missing agents and targets that aren't text go on.
  EXPECT_EQ(code(service::only_read(g.service, "agent.chat", {{"target", "far"}})), "ok");
  EXPECT_EQ(code(service::only_read(g.service, "inbox.answer", {{"target", "nobody"}})), "ok");
  // A target of the wrong type, or no params at all, is not this check's to report; it lets them
  // through to the method's own reading of its record.
  EXPECT_EQ(code(service::only_read(g.service, "inbox.answer", {{"target", 7}})), "ok");
  EXPECT_EQ(code(service::only_read(g.service, "inbox.answer", nullptr)), "ok");
  // The check only decides. Neither a refusal nor a pass may send a key to an agent.
  EXPECT_TRUE(g.keys().empty());
}

// An agent can be stopped when it is working, blocked or asking: the idle vibe agent counts
// because of its question, the blocked codex one without any. opencode takes escape twice, sent in
// one call, and is refused while it asks. grok is refused even at work. Idle or done without a
// question gives not_working.
TEST(ServiceGates, StoppingFromThePhone) {
  struct Case {
    const char* kind;
    AgentState state;
    bool asking;
    const char* code;
    // The calls expected at the pane server, each an agent's name followed by its keys. It is
    // empty for every refusal, so a refused stop must not have sent anything first.
    Calls keys;
  } cases[] = {
      {"claude", AgentState::Working, false, "ok", {{"ada", "escape"}}},
      {"codex", AgentState::Blocked, false, "ok", {{"ada", "escape"}}},
      {"vibe", AgentState::Idle, true, "ok", {{"ada", "escape"}}},
      {"opencode", AgentState::Working, false, "ok", {{"ada", "escape", "escape"}}},
      {"opencode", AgentState::Blocked, true, "not_from_phone", {}},
      {"grok", AgentState::Working, false, "not_from_phone", {}},
      {"claude", AgentState::Idle, false, "not_working", {}},
      {"codex", AgentState::Done, false, "not_working", {}},
  };
  for (const auto& c : cases) {
    Gates g;
    g.asks(c.asking ? std::optional(offering()) : std::nullopt, Origin::Yours, "ada", c.state, c.kind);
    auto stopped = answering::stop_from_phone(g.service, "ada");
    EXPECT_EQ(code(stopped), c.code) << c.kind << " " << json::word(c.state);
    EXPECT_EQ(g.keys(), c.keys) << c.kind;
    if (stopped) {
      EXPECT_EQ(*stopped, nlohmann::json({{"sent", true}}));
    }
  }
  // No agent was added here, so the name finds nothing, and the message also tells the person that
  // nothing was stopped.
  Gates g;
  EXPECT_EQ(answering::stop_from_phone(g.service, "ada").error(),
            (service::Failure{"no_such_agent", "That agent isn't running any more. Nothing was stopped."}));
}

TEST(ServiceGates, StoppingGoesThroughThePaneServerOfTheAgent) {
  Gates g;
  g.asks(std::nullopt, Origin::Vorn, "ada", AgentState::Working);
  // The send is made to fail so that the test also sees the pane server's code and message passed
  // on inside panex_failed.
  g.fake.on("send-keys").fails(1, R"({"error":{"code":"no_agent","message":"no agent ada"}})");
  EXPECT_EQ(answering::stop_from_phone(g.service, "ada").error(),
            (service::Failure{"panex_failed", "panex refused (no_agent): no agent ada"}));
  // Exactly one call: a failed send is neither repeated nor tried on another pane server.
  // Asserted, because the next line reads the first call.
  ASSERT_EQ(g.fake.calls().size(), 1u);
  // The "vorn" session is chosen by the agent's origin, which is Origin::Vorn here.
  EXPECT_EQ(g.fake.calls()[0], (std::vector<std::string>{"--session", "vorn", "agent", "send-keys", "ada", "escape"}));
}

// A marked agent held for the move stops as the phone stops it: Esc takes a
// question down and interrupts work, where ctrl+c would leave the question
// asking here beside its copy on Di duver.
TEST(ServiceGates, TheKeeperStopsAMarkedAgentWithItsKindsStopKeys) {
  struct Case {
    const char* kind;
    AgentState state;
    bool asking;
  } cases[] = {
      {"claude", AgentState::Blocked, true},
      {"claude", AgentState::Working, false},
      {"codex", AgentState::Blocked, true},
  };
  for (const auto& c : cases) {
    Gates g;
    // The agent is put in Vorn's own terminals, with or without a question, so that both uses of
    // the key are covered: taking a question down and interrupting work.
    g.asks(c.asking ? std::optional(offering()) : std::nullopt, Origin::Vorn, "ada", c.state, c.kind);
    service::MarkHands hands(g.service);
    EXPECT_TRUE(hands.interrupt("ada")) << c.kind;
    // One escape in each row, the same keys the phone's stop sends for these kinds.
    EXPECT_EQ(g.keys(), (Calls{{"ada", "escape"}})) << c.kind << " " << json::word(c.state);
  }
}

}  // namespace
