// The conductor's requests on a service: proposing a split through the AI
// stand-in or by hand, the hands' answers for unknown tasks, refusals.
#include <gtest/gtest.h>

#include "../ai/standin.h"
#include "conductor_call/conductor_call.h"
#include "settings/settings.h"
#include "support/ops_service.h"

namespace {

namespace fs = std::filesystem;
using conductor_call::allowed_kinds;
using Json = nlohmann::json;

struct Splitting : ::testing::Test {
  launch_test::OpsService ops;
  ai_test::Standin standin;
  ai_test::UsingUrl url{standin.url()};
  fs::path home = ops.home();
  fs::path app = home / "code" / "app";

  void SetUp() override {
    ai::use_credentials(std::make_shared<ai_test::Counted>(ai_test::kToken), standin.cert());
    fs::create_directories(home / "Desktop");
    fs::create_directories(app);
    auto made = process::run({.program = "sh",
                              .args = {"-c",
                                       "git init -q && git -c user.name=T -c user.email=t@example.invalid "
                                       "commit -q --allow-empty -m first"},
                              .cwd = app.string()});
    ASSERT_TRUE(made && made->success());
  }
  void TearDown() override { ai::use_credentials(nullptr, std::nullopt); }

  Json split(const std::string& goal, std::vector<std::string> kinds = {}) {
    auto got = ops.service.dispatch("conductor.split", {{"goal", goal}, {"kinds", kinds}, {"this", app.string()}});
    EXPECT_TRUE(got) << got.error().message;
    return got ? *got : Json();
  }
  void answers(const Json& said) { standin.script("/v1/split", 200, said.dump()); }
  Json part(const std::string& words, Json after = Json::array()) {
    return {{"title", "T"}, {"kind", "claude"}, {"folder", app.string()}, {"instruction", words}, {"after", after}};
  }
  std::size_t splits_asked() {
    std::size_t n = 0;
    for (const auto& r : standin.requests()) n += r["path"] == "/v1/split";
    return n;
  }
};

TEST_F(Splitting, TheModelsPartsComeBackWithTheOfferedFolders) {
  answers({{"name", "Login Fix"}, {"parts", {part("a"), part("b", {1})}}});
  auto got = split("Fix the login");
  EXPECT_EQ(got["mode"], "model");
  EXPECT_EQ(got["name"], "login-fix");
  EXPECT_EQ(got["note"], nullptr);
  EXPECT_EQ(got["parts"][1]["after"], Json::array({1}));
  EXPECT_EQ(got["folders"][0], (Json{{"path", app.string()}, {"why", "this"}, {"git", true}}));
  EXPECT_EQ(got["folders"][1], (Json{{"path", (home / "Desktop").string()}, {"why", "Desktop"}, {"git", false}}));
  EXPECT_EQ(got["folders"].size(), 2u) << "only folders that exist";
  EXPECT_EQ(got["kinds"], Json::array({"claude"}));
  auto sent = standin.requests().back()["body"];
  if (sent.is_string()) sent = Json::parse(sent.get<std::string>());
  EXPECT_EQ(sent["folders"][0]["git"], true);

  answers({{"name", "x"}, {"parts", {part("a")}}});
  EXPECT_EQ(split("Fix the login")["note"],
            "Vorn's AI sees this as one piece of work. Start it as one task, or add a part.");
}

TEST_F(Splitting, BadAnswersGiveTheDraftByHandAndItsNote) {
  Json seven = Json::array();
  for (int i = 0; i < 7; ++i) seven.push_back(part("w"));
  Json elsewhere = part("w");
  elsewhere["folder"] = "/somewhere/else";
  for (const Json& said :
       {Json{{"name", "n"}, {"parts", seven}}, Json{{"name", "n"}, {"parts", {part("a", {2}), part("b", {1})}}},
        Json{{"name", "n"}, {"parts", {elsewhere}}}}) {
    answers(said);
    auto got = split("  Make the app faster with codex  ", {"claude", "codex"});
    EXPECT_EQ(got["mode"], "manual");
    EXPECT_EQ(got["name"], "make-the-app");
    EXPECT_EQ(got["note"], "The goal couldn't be split for you this time. Split it yourself.");
    EXPECT_EQ(got["parts"], (Json{{{"title", ""},
                                   {"kind", "codex"},
                                   {"folder", app.string()},
                                   {"instruction", "Make the app faster with codex"},
                                   {"after", Json::array()},
                                   {"where", "mac"}},
                                  {{"title", ""},
                                   {"kind", "codex"},
                                   {"folder", app.string()},
                                   {"instruction", ""},
                                   {"after", Json::array()},
                                   {"where", "mac"}}}));
  }
  standin.script("/v1/split", 429, R"({"error":"daily_limit"})");
  EXPECT_EQ(split("Go")["note"],
            "This Mac has used today's share of Vorn's AI, so split the goal yourself. It's back tomorrow.");
}

TEST_F(Splitting, NothingIsSentWhenTheModelIsOffOrTheGoalIsBlank) {
  auto blank = split("   ");
  EXPECT_EQ(blank["mode"], "manual");
  EXPECT_EQ(blank["name"], "goal");
  EXPECT_EQ(blank["note"], "Say or type the goal first.");
  EXPECT_EQ(blank["parts"][0]["instruction"], "");

  settings::Settings s;
  s.never_send_to_model = true;
  ASSERT_TRUE(s.save());
  auto off = split("Fix it with codex", {"claude"});
  EXPECT_EQ(off["mode"], "manual");
  EXPECT_EQ(off["note"], "Vorn sends nothing to a model, so split the goal yourself.");
  EXPECT_EQ(off["parts"][0]["kind"], "claude") << "codex isn't allowed";
  EXPECT_EQ(splits_asked(), 0u);
}

TEST(ConductorSplit, KindsAreCleanedAndAnEmptyOfferFallsBackToTheDesktop) {
  EXPECT_EQ(allowed_kinds({"Claude", "codex", "codex", "grok", "codex"}),
            (std::vector<std::string>{"codex", "grok", "codex"}));
  EXPECT_EQ(allowed_kinds({}), std::vector<std::string>{"claude"});
  EXPECT_EQ(allowed_kinds({"nope"}), std::vector<std::string>{"claude"});
  launch_test::OpsService ops;
  auto parts = conductor_call::parts_by_hand({.goal = "g", .kinds = {"vibe"}}, "/home/me");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].folder, "/home/me/Desktop");
  EXPECT_EQ(parts[1].kind, "vibe");
  // A project is preferred to the first folder offered.
  parts = conductor_call::parts_by_hand(
      {.goal = "g", .folders = {{"/d", "Downloads", false}, {"/p/shop", "a project", true}}, .kinds = {"claude"}},
      "/home/me");
  EXPECT_EQ(parts[0].folder, "/p/shop");
}

TEST(ConductorHands, UnknownTasksAnswerNothingOrTheSentence) {
  launch_test::OpsService ops;
  conductor_call::Hands hands(ops.home().string(), ops.service);
  EXPECT_TRUE(hands.changed("t1-404").empty());
  EXPECT_EQ(hands.recap("t1-404"), std::nullopt);
  auto retried = hands.retry("t1-404");
  ASSERT_FALSE(retried);
  EXPECT_EQ(retried.error(), "Vorn has no task t1-404. It may have been cleared, or Vorn restarted.");
}

TEST(ConductorRequests, RefusalsCarryTheConductorsCode) {
  launch_test::OpsService ops;
  struct Case {
    std::string method;
    Json params;
    std::string message;
  };
  const std::vector<Case> cases{
      {"conductor.start", {{"goal", " "}, {"parts", Json::array()}}, "Say or type the goal first."},
      {"conductor.together",
       {{"run_id", "c1-9"}},
       "Vorn has no split goal c1-9. It may have been cleared, or Vorn restarted."},
      {"conductor.retry",
       {{"run_id", "c1-9"}, {"part", 1}},
       "Vorn has no split goal c1-9. It may have been cleared, or Vorn restarted."},
      {"conductor.diff",
       {{"run_id", "c1-9"}, {"root", "/r"}, {"path", "a"}},
       "Vorn has no split goal c1-9. It may have been cleared, or Vorn restarted."},
  };
  for (const auto& c : cases) {
    auto got = ops.service.dispatch(c.method, c.params);
    ASSERT_FALSE(got) << c.method;
    EXPECT_EQ(got.error(), (service::Failure{"conductor_refused", c.message})) << c.method;
  }
  EXPECT_EQ(ops.service.dispatch("conductor.list", Json::object()).value(), (Json{{"runs", Json::array()}}));
}

}  // namespace
