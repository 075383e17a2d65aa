// Asking the AI service through the settings: what is decided without any
// traffic, and what the stand-in receives when asking is allowed.
#include <gtest/gtest.h>

#include "../ai/standin.h"
#include "router_ask/router_ask.h"
#include "scrub/scrub.h"
#include "settings/settings.h"
#include "support/panex_fake.h"

namespace {

using Json = nlohmann::json;

const std::vector<router::AgentView> kAgents = {{"ada", std::nullopt, "claude", "/w/app", "idle"}};
const std::vector<router::Folder> kFolders = {{"/w/app", "a project"}};

struct Asking {
  Asking() { ai::use_credentials(std::make_shared<ai_test::Counted>(ai_test::kToken), standin.cert()); }
  ~Asking() { ai::use_credentials(nullptr, std::nullopt); }
  void set(bool never_send, bool suggest) {
    settings::Settings s;
    s.never_send_to_model = never_send;
    s.suggest_next_steps = suggest;
    ASSERT_TRUE(s.save());
  }
  panex_test::TempHome home;
  ai_test::Standin standin;
  ai_test::UsingUrl url{standin.url()};
  router::SettingsRouter router;
};

TEST(SettingsRouter, NothingLeavesWhileSendingToAModelIsOff) {
  Asking a;
  a.set(true, true);
  EXPECT_EQ(a.router.route("fix it", kAgents), std::unexpected(ai::Unanswered::Off));
  EXPECT_EQ(a.router.pick_folder("fix it", kFolders, kAgents), std::unexpected(ai::Unanswered::Off));
  EXPECT_EQ(router::suggest("All done."), std::unexpected(ai::Unanswered::Off));
  a.set(false, false);
  EXPECT_EQ(router::suggest("All done."), std::unexpected(ai::Unanswered::Off)) << "suggestions are off";
  EXPECT_EQ(a.standin.requests(), Json::array());
}

TEST(SettingsRouter, NoUsableAddressIsNoService) {
  Asking a;
  a.set(false, true);
  ai_test::UsingUrl nowhere("ftp://nowhere");
  EXPECT_EQ(a.router.route("fix it", kAgents), std::unexpected(ai::Unanswered::NoService));
  EXPECT_EQ(a.router.pick_folder("fix it", kFolders, kAgents), std::unexpected(ai::Unanswered::NoService));
  EXPECT_EQ(router::suggest("All done."), std::unexpected(ai::Unanswered::NoService));
  EXPECT_EQ(a.standin.requests(), Json::array());
}

TEST(SettingsRouter, AsksTheServiceWhenAllowed) {
  Asking a;
  a.set(false, true);
  a.standin.script("/v1/folder", 200, R"({"folder":"/w/app","agent_kind":"codex","reason":"its repo"})");
  EXPECT_EQ(a.router.pick_folder("fix it", kFolders, kAgents), (router::FolderPick{"/w/app", "codex", "its repo"}));
  a.standin.script("/v1/route", 200,
                   R"({"candidates":[{"target":"ghost","reason":"?"},{"target":"ada","reason":"x"}]})");
  EXPECT_EQ(a.router.route("fix it", kAgents), (std::vector<router::Candidate>{{"ada", "x"}}));
  a.standin.script("/v1/suggest", 200, R"({"steps":["Run the tests.","Commit"]})");
  EXPECT_EQ(router::suggest("All done."), (std::vector<std::string>{"Run the tests", "Commit"}));
}

TEST(SettingsRouter, SuggestScrubsBeforeItCuts) {
  Asking a;
  a.set(false, true);
  // Cut first, the last 4,000 characters would hold the key's body without
  // the line that marks it, and it would leave unredacted.
  const std::string key =
      "-----BEGIN RSA PRIVATE KEY-----\n" + std::string(3000, 'M') + "\n-----END RSA PRIVATE KEY-----\n";
  const std::string said = key + std::string(3000, 'x');
  a.standin.script("/v1/suggest", 200, R"({"steps":[]})");
  EXPECT_EQ(router::suggest(said), std::vector<std::string>{});
  const Json sent = Json::parse(a.standin.requests().back().at("body").get<std::string>());
  EXPECT_EQ(sent.at("text"), scrub::text(said));
  EXPECT_EQ(sent.at("text").get<std::string>().find("MMMM"), std::string::npos);

  // A long text keeps its last 4,000 characters (not bytes).
  const std::string long_said = std::string(100, 'a') + std::string(4000, 'x') + "\xc3\xa9";
  a.standin.script("/v1/suggest", 200, R"({"steps":[]})");
  ASSERT_TRUE(router::suggest(long_said));
  const Json cut = Json::parse(a.standin.requests().back().at("body").get<std::string>());
  EXPECT_EQ(cut.at("text"), std::string(3999, 'x') + "\xc3\xa9");
}

}  // namespace
