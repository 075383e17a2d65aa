/*
 * Drives the model's settings and agent commands against a scripted service and checks both
 * directions: the request each command sends and the value or error its reply becomes. A test
 * first sets the service's answer or refusal for a method, then runs the command through outcome,
 * and then looks at the result or at the last recorded call. An answer stays in force until the
 * test sets another for the same method, so the order of these steps matters.
 */
#include "model_world.h"

#include <gtest/gtest.h>

namespace VornKitTest {
namespace {

using VornKit::SettingsModel;
using VornKit::VornSettings;

class SettingsCommandsTest : public ::testing::Test, public ModelWorld {
 protected:
  // A reply without the optional keys, such as talk_level and talk_turns, so that reading it shows
  // their defaults. It returns a new object each time, which lets a test change or erase keys
  // without touching the next one.
  static Json settingsReply() {
    return Json{{"threshold_secs", 30}, {"never_send_to_model", false}, {"provider_key_set", false},
                {"model", "small"},     {"model_is_default", true},     {"models", Json::array({"small", "big"})},
                {"configured", true}};
  }
};

TEST_F(SettingsCommandsTest, TheSettingsRecordWithItsDefaults) {
  service.answer("settings.get", settingsReply());
  auto read = outcome<VornSettings>([&](auto done) { model->settingsModel().settings(done); });
  ASSERT_TRUE(read) << read.error().errorDescription();
  // Fields not named here keep the struct's own defaults, so this one comparison also covers what
  // the reply left out.
  VornSettings want{
      .thresholdSecs = 30, .model = "small", .modelIsDefault = true, .models = {"small", "big"}, .configured = true};
  EXPECT_EQ(*read, want);
  // None of these keys is in the reply, so the values checked from here on are defaults: 6 turns
  // and a rate of 10, for example.
  EXPECT_FALSE(read->suggestNextSteps);
  EXPECT_TRUE(read->agentsTalk);
  EXPECT_EQ(read->talkLevel, VornShared::TalkLevel::questionsFreely);
  EXPECT_EQ(read->talkTurns, 6u);
  EXPECT_EQ(read->talkRate, 10u);
  EXPECT_TRUE(read->keepAgentReady);

  Json never = settingsReply();
  // A null threshold is a valid reply that reads as no threshold. It is not an error and doesn't
  // fall back to a number.
  never["threshold_secs"] = nullptr;
  never["talk_level"] = "everything_freely";
  service.answer("settings.get", never);
  read = outcome<VornSettings>([&](auto done) { model->settingsModel().settings(done); });
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->thresholdSecs);
  EXPECT_EQ(read->talkLevel, VornShared::TalkLevel::everythingFreely);

  // These two keys have no default: without either one the whole record is refused as a bad reply.
  for (const char* broken : {"models", "model"}) {
    Json reply = settingsReply();
    reply.erase(broken);
    service.answer("settings.get", reply);
    read = outcome<VornSettings>([&](auto done) { model->settingsModel().settings(done); });
    ASSERT_FALSE(read) << broken;
    EXPECT_TRUE(std::holds_alternative<VornShared::CoreError::badReply>(read.error().value));
  }
  // An optional key may be missing but not of the wrong type. The word "six" fails the read rather
  // than giving the default of 6.
  Json wrong = settingsReply();
  wrong["talk_turns"] = "six";
  service.answer("settings.get", wrong);
  EXPECT_FALSE((outcome<VornSettings>([&](auto done) { model->settingsModel().settings(done); })));
}

TEST_F(SettingsCommandsTest, SavingSendsTheTwoRequiredValuesAndOnlyWhatIsGiven) {
  service.answer("settings.set", settingsReply());
  struct Case {
    SettingsModel::SettingsChange change;
    Json sent;
  };
  // The threshold and never_send_to_model go out even for an empty change, as null and false. The
  // other fields are sent when they hold a value, and false is a value: explain and
  // keep_agent_ready appear as false here but are absent from the first case.
  const Case cases[] = {
      {{}, {{"threshold_secs", nullptr}, {"never_send_to_model", false}}},
      {{.thresholdSecs = 90, .neverSendToModel = true}, {{"threshold_secs", 90}, {"never_send_to_model", true}}},
      {{.providerKey = "", .model = "big", .suggestNextSteps = true, .explain = false},
       {{"threshold_secs", nullptr},
        {"never_send_to_model", false},
        {"provider_key", ""},
        {"model", "big"},
        {"suggest_next_steps", true},
        {"explain", false}}},
      {{.startWithoutAsking = true, .keepAgentReady = false},
       {{"threshold_secs", nullptr},
        {"never_send_to_model", false},
        {"start_without_asking", true},
        {"keep_agent_ready", false}}},
  };
  for (const auto& c : cases) {
    auto saved = outcome<VornSettings>([&](auto done) { model->settingsModel().save(c.change, done); });
    EXPECT_TRUE(saved);
    // The whole object is compared, so an extra key fails the case just as a missing one does.
    EXPECT_EQ(service.calls("settings.set").back(), c.sent);
  }
  // The refusal takes the place of the earlier answer, and its text reaches the caller unchanged
  // as the error's description.
  service.refuse("settings.set", "unknown_model", "Unknown model. Pick one from the list.");
  auto refused = outcome<VornSettings>([&](auto done) { model->settingsModel().save({.model = "huge"}, done); });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().errorDescription(), "Unknown model. Pick one from the list.");
}

TEST_F(SettingsCommandsTest, AgentCommandsAndTheQuitChoice) {
  for (const char* method : {"agent.interrupt", "agent.move", "agent.type", "quit.remember"})
    service.answer(method, nullptr);
  EXPECT_TRUE(outcome<VornKit::Ignored>([&](auto done) { model->agentsModel().interrupt("w1", done); }));
  EXPECT_TRUE(outcome<VornKit::Ignored>([&](auto done) { model->agentsModel().move("w1", done); }));
  // The text comes first and the agent second, both plain strings. The check of the request below
  // would show them swapped.
  EXPECT_TRUE(outcome<VornKit::Ignored>([&](auto done) { model->agentsModel().type("go on", "w1", done); }));
  EXPECT_EQ(service.calls("agent.interrupt").back(), (Json{{"target", "w1"}}));
  EXPECT_EQ(service.calls("agent.move").back(), (Json{{"target", "w1"}}));
  EXPECT_EQ(service.calls("agent.type").back(), (Json{{"target", "w1"}, {"text", "go on"}}));

  using VornShared::OnQuit;
  // The first element spells out std::pair, which fixes the type of the list; the other two
  // convert to it.
  for (auto [choice, word] : {std::pair{OnQuit::ask, "ask"}, {OnQuit::keep, "keep"}, {OnQuit::stop, "stop"}}) {
    EXPECT_TRUE(outcome<VornKit::Ignored>([&](auto done) { model->settingsModel().rememberQuit(choice, done); }));
    EXPECT_EQ(service.calls("quit.remember").back(), (Json{{"on_quit", word}}));
  }
  service.answer("quit.check", {{"running_agents", 2}, {"on_quit", "keep"}});
  auto check = outcome<VornShared::QuitCheck>([&](auto done) { model->settingsModel().quitCheck(done); });
  ASSERT_TRUE(check);
  EXPECT_EQ(*check, (VornShared::QuitCheck{2, OnQuit::keep}));

  service.refuse("agent.interrupt", "no_such_agent", "w9 is not in the inbox");
  auto gone = outcome<VornKit::Ignored>([&](auto done) { model->agentsModel().interrupt("w9", done); });
  ASSERT_FALSE(gone);
  // std::get throws if the error is of another kind, so this line checks that it is a refusal as
  // well as checking its code.
  EXPECT_EQ(std::get<VornShared::CoreError::refused>(gone.error().value).code, "no_such_agent");
}

TEST_F(SettingsCommandsTest, SuggestionsAndTheAgentsTools) {
  service.answer("agent.suggest", {{"steps", Json::array({"Run the tests", "Commit"})}});
  auto steps = outcome<std::vector<std::string>>([&](auto done) { model->agentsModel().suggestions("w1", done); });
  ASSERT_TRUE(steps);
  EXPECT_EQ(*steps, (std::vector<std::string>{"Run the tests", "Commit"}));
  service.refuse("agent.suggest", "no_suggestions", "Nothing to suggest.");
  EXPECT_FALSE((outcome<std::vector<std::string>>([&](auto done) { model->agentsModel().suggestions("w1", done); })));

  // The first provider leaves out signed_in and plan. They read as no value rather than false,
  // which keeps "not told" apart from "signed out".
  service.answer(
      "providers.status",
      {{"providers", Json::array({{{"kind", "claude"}, {"name", "Claude Code"}},
                                  {{"kind", "codex"}, {"name", "Codex"}, {"signed_in", true}, {"plan", "pro"}}})}});
  auto tools = outcome<std::vector<VornKit::ProviderStatus>>([&](auto done) { model->agentsModel().providers(done); });
  ASSERT_TRUE(tools);
  EXPECT_EQ(*tools, (std::vector<VornKit::ProviderStatus>{{"claude", "Claude Code", std::nullopt, std::nullopt},
                                                          {"codex", "Codex", true, "pro"}}));
}

}  // namespace
}  // namespace VornKitTest
