/*
 * Checks how conversation messages are read from JSON, how failures are worded and how messages
 * are identified, then runs the chat, screen, preview and send calls through the model. Decoding
 * has two stages: the reply becomes a ChatReplyWire, and chatReply() turns that into typed
 * messages by role. The decoding tests call both stages directly, while the later ones set a
 * service reply, make the call, and compare the decoded result and, for most calls, the parameters
 * sent. A bad message fails the whole reply in either route.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::ChatMessage;
using VornKit::ChatReply;

class ChatRoutingTest : public ::testing::Test, public ModelWorld {};

TEST(ChatMessageTest, DecodingByRole) {
  struct Case {
    Json message;
    std::optional<ChatMessage> want;
  };
  // What a message must hold depends on its role. Text may be missing for an agent but not for
  // "you", and a role such as "system" is read as an agent's. The status "paused" fails a tool but
  // goes unnoticed on "you", where status has no meaning. A time that is missing or null becomes
  // an empty string.
  const Case cases[] = {
      {{{"role", "tool"}, {"name", "Bash"}}, ChatMessage{ChatMessage::tool{.name = "Bash"}}},
      {{{"role", "tool"}, {"name", "Read"}, {"detail", "a.txt"}, {"status", "failed"}, {"at", "t"}, {"took_ms", 40}},
       ChatMessage{ChatMessage::tool{"Read", "a.txt", ChatMessage::ToolStatus::failed, "t", 40}}},
      {{{"role", "system"}}, ChatMessage{ChatMessage::agent{}}},
      {{{"role", "agent"}, {"text", "Done."}, {"at", nullptr}}, ChatMessage{ChatMessage::agent{"Done.", ""}}},
      {{{"role", "you"}, {"text", "fix it"}, {"at", "t"}}, ChatMessage{ChatMessage::you{"fix it", "t"}}},
      {{{"role", "you"}}, std::nullopt},
      {{{"role", "tool"}, {"name", "Bash"}, {"status", "paused"}}, std::nullopt},
      {{{"role", "you"}, {"text", "hi"}, {"status", "paused"}}, ChatMessage{ChatMessage::you{"hi", ""}}},
      {{{"role", "agent"}, {"text", 3}}, std::nullopt},
      {{{"text", "no role"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Either stage may refuse the message, so an error from the first is passed on in the same
    // type as one from the second, and the checks below needn't know which it was.
    auto wire = VornShared::decode<VornKit::ChatReplyWire>(Json{{"available", true}, {"messages", {c.message}}});
    auto got = wire ? VornKit::chatReply(*wire) : std::unexpected(wire.error());
    if (c.want) {
      EXPECT_EQ(got, (ChatReply{true, std::vector{*c.want}, std::nullopt})) << c.message.dump();
    } else {
      EXPECT_FALSE(got) << c.message.dump();
    }
  }
}

TEST(ChatMessageTest, AFailureNamesTheMessageAndItsKey) {
  // The paths are meant for finding the fault in a reply. A null text is reported as missing, just
  // like an absent one, and the wire key took_ms appears under the field's name, tookMs.
  const std::pair<Json, std::string> cases[] = {
      {"hi", "messages[1] expects an object, found a string"},
      {{{"at", "t"}}, "messages[1].role is missing"},
      {{{"role", 3}}, "messages[1].role expects a string, found a number"},
      {{{"role", "you"}, {"text", nullptr}}, "messages[1].text is missing"},
      {{{"role", "tool"}, {"name", "Bash"}, {"took_ms", -1}},
       "messages[1].tookMs expects a whole number of at least 0, found -1"},
      {{{"role", "tool"}, {"name", "Bash"}, {"status", "paused"}},
       "messages[1].status \"paused\" is not one of running, done, failed"},
  };
  for (const auto& [message, want] : cases) {
    // A valid message goes first, so the one under test has index 1 and the index in the error is
    // shown to be counted from zero, not fixed.
    const Json reply{{"available", true}, {"messages", Json::array({{{"role", "agent"}}, message})}};
    auto wire = VornShared::decode<VornKit::ChatReplyWire>(reply);
    auto got = wire ? VornKit::chatReply(*wire) : std::unexpected(wire.error());
    ASSERT_FALSE(got) << message.dump();
    EXPECT_EQ(got.error().description(), want);
  }
}

// The id opens with the role and the time, and a tool's name comes after those. The two agent
// texts have the same length and time and differ only in the case of the last letter, so the text
// itself must shape the remainder.
TEST(ChatMessageTest, IdentityFollowsTimeAndText) {
  ChatMessage a{ChatMessage::agent{"All tests pass", "t1"}}, same = a,
                                                             other{ChatMessage::agent{"All tests pasS", "t1"}};
  EXPECT_EQ(a.id(), same.id());
  EXPECT_NE(a.id(), other.id());
  EXPECT_TRUE(a.id().starts_with("agent|t1|"));
  EXPECT_TRUE((ChatMessage{ChatMessage::tool{.name = "Bash", .at = "t"}}.id().starts_with("tool|t|Bash|")));
}

TEST_F(ChatRoutingTest, ChatScreenAndPreview) {
  service.answer("agent.chat", {{"available", true},
                                {"messages", Json::array({{{"role", "you"}, {"text", "hi"}, {"at", "t"}},
                                                          {{"role", "tool"}, {"name", "Bash"}}})}});
  auto chat = outcome<ChatReply>([&](auto done) { model->agentsModel().chat("w1", done); });
  ASSERT_TRUE(chat);
  EXPECT_TRUE(chat->available);
  EXPECT_EQ(chat->messages->size(), 2u);
  EXPECT_EQ(service.calls("agent.chat").back(), (Json{{"target", "w1"}}));

  service.answer("agent.chat", {{"available", true},
                                {"messages", Json::array({{{"role", "tool"}, {"name", "B"}, {"status", "x"}}})}});
  EXPECT_FALSE((outcome<ChatReply>([&](auto done) { model->agentsModel().chat("w1", done); })))
      << "one bad message fails the call";
  // An unavailable conversation is still a successful call. Its messages are absent, not an empty
  // list, which lets a caller tell "can't be read" from "nothing said yet", and the reason is kept
  // for showing.
  service.answer("agent.chat", {{"available", false}, {"reason", "conversations aren't read here"}});
  chat = outcome<ChatReply>([&](auto done) { model->agentsModel().chat("w1", done); });
  ASSERT_TRUE(chat);
  EXPECT_EQ(*chat, (ChatReply{false, std::nullopt, "conversations aren't read here"}));

  // Terminal escape sequences come through untouched. The extra "origin" key does no harm, and the
  // two values that the reply lacks stay unset.
  service.answer("inbox.screen", {{"text", "\x1b[1m$\x1b[0m"}, {"origin", "vorn"}});
  auto screen = outcome<VornKit::TerminalScreen>([&](auto done) { model->agentsModel().terminal("w1", done); });
  ASSERT_TRUE(screen);
  EXPECT_EQ(*screen, (VornKit::TerminalScreen{"\x1b[1m$\x1b[0m", std::nullopt, std::nullopt}));

  // The reply names candidates but has no suggestion, and that decodes as none instead of failing
  // the call.
  service.answer(
      "router.preview",
      {{"mode", "manual"},
       {"text", "fix it"},
       {"candidates", Json::array({{{"target", "w1"}, {"reason", "r"}, {"state", "idle"}, {"disposition", "now"}}})},
       {"note", "Routing by model is off. Pick an agent below."}});
  auto preview = outcome<VornKit::RoutePreview>([&](auto done) { model->agentsModel().preview("fix it", done); });
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->candidates.at(0).disposition, "now");
  EXPECT_FALSE(preview->suggestion);
  EXPECT_EQ(service.calls("router.preview").back(), (Json{{"text", "fix it"}}));
}

// Parameters left unset are omitted from the request, not sent as null. The first send has no
// name, kind or directory and none appear. "confirm" goes out even when false, and "source"
// appears for spoken text alone.
TEST_F(ChatRoutingTest, SendingSendsWhatIsGiven) {
  // Needing a confirmation is a normal outcome, not an error. The reply carries the proposed name,
  // kind and directory, so that the caller can ask the person and then send again.
  service.answer("router.send", {{"outcome", "needs_confirm"},
                                 {"message", "Start a new agent for this request?"},
                                 {"name", "fix-it"},
                                 {"kind", "claude"},
                                 {"kinds", Json::array({"claude", "codex", "vibe", "opencode", "grok"})},
                                 {"directory", "/home/me/app"}});
  auto sent = outcome<VornKit::SendOutcome>([&](auto done) {
    model->agentsModel().send({.text = "fix it", .to = std::string(VornKit::newAgentTarget), .spoken = true}, done);
  });
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->outcome, "needs_confirm");
  EXPECT_EQ(sent->kinds->size(), 5u);
  EXPECT_EQ(service.calls("router.send").back(),
            (Json{{"target", "__new__"}, {"text", "fix it"}, {"confirm", false}, {"source", "voice"}}));

  service.answer("router.send", {{"outcome", "starting"}, {"target", "fix-it"}});
  sent = outcome<VornKit::SendOutcome>([&](auto done) {
    // The second round repeats the text and target with confirm set and the choices filled in. The
    // kind is codex here although claude was proposed, and the request carries what the caller
    // gave.
    model->agentsModel().send({.text = "fix it",
                               .to = "__new__",
                               .confirm = true,
                               .name = "fix-it",
                               .kind = "codex",
                               .directory = "/home/me/app"},
                              done);
  });
  ASSERT_TRUE(sent);
  // The expected value is built in steps because the constructor is given just the outcome and the
  // message, and the target has to be set afterwards. Comparing the whole record also proves that
  // the other fields stayed at their defaults.
  EXPECT_EQ(*sent, ([] {
    VornKit::SendOutcome o("starting", std::nullopt);
    o.target = "fix-it";
    return o;
  }()));
  EXPECT_EQ(service.calls("router.send").back(), (Json{{"target", "__new__"},
                                                       {"text", "fix it"},
                                                       {"confirm", true},
                                                       {"name", "fix-it"},
                                                       {"kind", "codex"},
                                                       {"directory", "/home/me/app"}}));
}

}  // namespace
}  // namespace VornKitTest
