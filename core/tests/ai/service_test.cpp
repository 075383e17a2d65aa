// The AI client against the stand-in program over HTTPS: each outcome of a
// call, the 401 retry, and what goes on the wire.
#include <gtest/gtest.h>

#include <memory>

#include "ai/ai.h"
#include "standin.h"
#include "explain_model/explain_model.h"
#include "risk_model/risk_model.h"
#include "router_ask/router_ask.h"
#include "scrub/scrub.h"

namespace {

using ai::Unanswered;
using namespace std::chrono_literals;

class AiService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new ai_test::Standin(); }
  static void TearDownTestSuite() { delete standin_; }
  ai_test::Standin& standin() { return *standin_; }
  static ai_test::Standin* standin_;
};
// Filled by SetUpTestSuite before the first test runs.
ai_test::Standin* AiService::standin_ = nullptr;

// Generous, so that only the time-out test depends on the clock: a sanitized
// build on a busy machine can take seconds over a handshake, more so with the
// system's whole trusted store.
constexpr auto kCall = 20s;

// The rating the rules gave, sent along with the command for the model to weigh.
const risk::Risk kLow{risk::RiskLevel::low, "Only looks, changes nothing", risk::RiskSource::rules};

TEST_F(AiService, LabelsWithTheModelsRatingAndSendsTheBearerCredential) {
  standin().script("/v1/label", 200, R"({"level":"risky","reason":"Deletes files and folders for good."})");
  auto said = risk::model::label(*standin().client(), "rm -rf build", kLow, std::string("/tmp/shop"), kCall);
  ASSERT_TRUE(said);
  EXPECT_EQ(*said, (risk::Risk{risk::RiskLevel::risky, "Deletes files and folders for good", risk::RiskSource::model}));
  // The last entry is this call's; earlier ones may come from other tests.
  auto last = standin().requests().back();
  EXPECT_EQ(last["path"], "/v1/label");
  EXPECT_EQ(last["authorization"], "Bearer " + ai_test::kToken);
  auto body = nlohmann::json::parse(last["body"].get<std::string>());
  EXPECT_EQ(body["rules"]["level"], "low");
  // The command, the folder and the rules' reason leave the machine scrubbed. Comparing with
  // `scrub::text` itself keeps the test independent of what scrubbing changes.
  EXPECT_EQ(body["command"], scrub::text("rm -rf build"));
  EXPECT_EQ(body["folder"], scrub::text("/tmp/shop"));
  EXPECT_EQ(body["rules"]["reason"], scrub::text(kLow.reason));
}

// Control codes in the service's words (an OSC title, a CSI colour, the
// one-byte CSI U+009B) never reach the person's screens.
TEST_F(AiService, TextsComeInWithoutControlCharacters) {
  standin().script(
      "/v1/label", 200,
      R"({"level":"risky","reason":"\u001b]0;owned\u0007Deletes \u001b[31mfiles\u009b2J for\u0000 good."})");
  auto said = risk::model::label(*standin().client(), "rm -rf build", kLow, std::string("/tmp/shop"), kCall);
  ASSERT_TRUE(said);
  // Each sequence has to go whole, not just its control byte: `owned`, `31m` and `2J` would
  // otherwise stay behind as text.
  EXPECT_EQ(said->reason, "Deletes files for good");
}

struct Outcome {
  unsigned status;
  std::string body;
  Unanswered kind;
};

TEST_F(AiService, FoldsEachFailingStatusIntoItsKind) {
  // Only a 429 is told apart by its body: the two known error words have kinds of their own, and
  // any other word, or a body that isn't JSON, is TooMany. A redirect counts as unreadable, as
  // does a 200 whose body isn't JSON.
  const Outcome cases[] = {
      {403, "{}", Unanswered::Refused},
      {429, R"({"error":"daily_limit"})", Unanswered::DailyShare},
      {429, R"({"error":"beta_full"})", Unanswered::BetaFull},
      {429, "slow down", Unanswered::TooMany},
      {429, R"({"error":"other"})", Unanswered::TooMany},
      {504, "{}", Unanswered::TimedOut},
      {500, "{}", Unanswered::Down},
      {503, "{}", Unanswered::Down},
      {404, "{}", Unanswered::Unreadable},
      {302, "{}", Unanswered::Unreadable},
      {200, "not json", Unanswered::Unreadable},
  };
  // The same client makes all the calls, so a failure must not spoil it for the next one.
  auto client = standin().client();
  for (const auto& c : cases) {
    standin().script("/v1/suggest", c.status, c.body);
    auto got = client->call("/v1/suggest", {{"text", "next"}}, kCall);
    ASSERT_FALSE(got) << c.status;
    // Compared by name so that a failed check prints words.
    EXPECT_EQ(ai::name(got.error()), ai::name(c.kind)) << c.status << " " << c.body;
  }
}

TEST_F(AiService, RetriesOnceWithAFreshCredentialAfterA401) {
  auto credentials = std::make_shared<ai_test::Counted>(ai_test::kToken);
  auto client = standin().client(credentials);
  standin().script("/v1/suggest", 401, "{}");
  auto got = router::ask_steps(*client, "what next", kCall);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::string>{"Run the tests", "Review the changes", "Commit the work"}));
  // One credential for the first try and a fresh one for the retry.
  EXPECT_EQ(credentials->obtained, 2);

  // Two 401s in a row: the retry is refused as well, and the client gives up instead of trying a
  // third time.
  standin().script("/v1/suggest", 401, "{}", 0ms, 2);
  auto twice = router::ask_steps(*client, "what next", kCall);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), Unanswered::Refused);

  // Counted just before the call, so that exactly one more request shows there was no retry.
  auto before = standin().requests().size();
  standin().script("/v1/suggest", 403, "{}");
  EXPECT_EQ(router::ask_steps(*client, "what next", kCall).error(), Unanswered::Refused);
  EXPECT_EQ(standin().requests().size(), before + 1) << "403 is not retried";
}

TEST_F(AiService, KeepsTheCredentialBetweenCalls) {
  auto credentials = std::make_shared<ai_test::Counted>(ai_test::kToken);
  auto client = standin().client(credentials);
  ASSERT_TRUE(router::ask_steps(*client, "one", kCall));
  ASSERT_TRUE(router::ask_steps(*client, "two", kCall));
  // Two calls share one credential; only a 401 makes the client fetch another.
  EXPECT_EQ(credentials->obtained, 1);
}

TEST_F(AiService, SendsNothingWithoutACredential) {
  auto before = standin().requests().size();
  auto got = router::ask_steps(*standin().client(std::make_shared<ai_test::Counted>("")), "next", kCall);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Unanswered::Refused);
  // The count hasn't moved, so the refusal came from the client itself before anything was sent.
  EXPECT_EQ(standin().requests().size(), before);
}

TEST_F(AiService, AWrongCredentialIsRefusedAfterOneRetry) {
  auto got = router::ask_steps(*standin().client(std::make_shared<ai_test::Counted>("not-the-token")), "next", kCall);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Unanswered::Refused);
}

TEST_F(AiService, GivesUpAtTheTimeLimit) {
  // The reply is held for 10 s against a limit of 50 ms, so the limit is sure to pass first.
  standin().script("/v1/suggest", 0, "", 10s);
  auto got = router::ask_steps(*standin().client(), "next", 50ms);
  standin().release();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Unanswered::TimedOut);
}

TEST_F(AiService, ChecksTheCertificate) {
  // The system's trusted certificates don't include the stand-in's own.
  ai::Service untrusting(standin().url(), std::make_shared<ai_test::Counted>(ai_test::kToken));
  auto got = untrusting.call("/v1/suggest", {{"text", "next"}}, kCall);
  ASSERT_FALSE(got);
  // A certificate that isn't accepted is reported like a server that can't be reached.
  EXPECT_EQ(got.error(), Unanswered::Offline);

  // It names the address 127.0.0.1 only, so the same server reached by the
  // name localhost fails the host check.
  auto port = standin().url().substr(standin().url().rfind(':'));
  // `port` still has its colon, so it can be put straight after the host name.
  ai::Service by_name("https://localhost" + port, std::make_shared<ai_test::Counted>(ai_test::kToken),
                      standin().cert());
  auto named = by_name.call("/v1/suggest", {{"text", "next"}}, kCall);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), Unanswered::Offline);
}

TEST_F(AiService, NobodyListeningIsOffline) {
  // Port 1 on loopback, where no server is expected, so the connection is refused at once.
  ai::Service nowhere("https://127.0.0.1:1", std::make_shared<ai_test::Counted>(ai_test::kToken), standin().cert());
  auto got = nowhere.call("/v1/suggest", {{"text", "next"}}, kCall);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), Unanswered::Offline);
}

TEST_F(AiService, RoutesFoldersAndExplainsThroughTheStandin) {
  auto client = standin().client();
  std::vector<router::AgentView> agents = {{"ada", std::nullopt, "claude", "/tmp/shop", "idle"},
                                           {"bob", std::nullopt, "codex", "/tmp/shop", "idle"}};
  standin().script("/v1/route", 200, R"({"candidates":[{"target":"bob","reason":"named"}]})");
  auto routed = router::ask_route(*client, "ask bob to fix it", agents, kCall);
  ASSERT_TRUE(routed);
  EXPECT_EQ(routed->front().target, "bob");

  std::vector<router::Folder> folders = {{"/tmp/shop", "a project"}};
  // The scripted reply names the folder in its scrubbed form, as the service would; the check
  // below expects the real path back.
  standin().script(
      "/v1/folder", 200,
      nlohmann::json{{"folder", scrub::text("/tmp/shop")}, {"agent_kind", "codex"}, {"reason", "r"}}.dump());
  auto picked = router::ask_folder(*client, "work in shop with codex", folders, agents, kCall);
  ASSERT_TRUE(picked);
  EXPECT_EQ(picked->folder, "/tmp/shop");

  explain::model::Asked asked{.kind = "claude", .risk = kLow, .command = "ls -la"};
  auto explained = explain::model::ask(*client, asked, kCall);
  ASSERT_TRUE(explained);
  EXPECT_EQ(explained->source, explain::Source::model);
  EXPECT_EQ(explained->en.what, "Runs ls") << "the caller scrubs what it explains";
  EXPECT_EQ(explained->fr.why, "L\u2019agent claude en a besoin pour sa tâche");
  auto body = nlohmann::json::parse(standin().requests().back()["body"].get<std::string>());
  // Only the kind, risk and command were set, yet the body holds all seven keys: fields without a
  // value are sent too.
  for (auto key : {"command", "dial", "file", "folder", "kind", "risk", "said"}) EXPECT_TRUE(body.contains(key)) << key;
}

TEST(AiServicePlain, SpeaksPlainHttpToLoopback) {
  ai_test::Standin plain(false);
  auto client = std::make_shared<ai::Service>(plain.url(), std::make_shared<ai_test::Counted>(ai_test::kToken));
  EXPECT_TRUE(router::ask_steps(*client, "next", kCall));
}

}  // namespace
