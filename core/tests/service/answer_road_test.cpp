// The whole road of an answer against our own pane server and a fixture
// Claude Code that asks a numbered question: the inbox reads the pane,
// the poll view shows the question, and the answer's key reaches the agent.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <thread>

#include "panex/server.h"
#include "panex/verbs.h"
#include "support/panex_fake.h"
#include "question/parse.h"
#include "service/inbox_answer.h"
#include "service/inbox_list.h"
#include "service/service.h"
#include "test_paths.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kScript = R"({"steps": [
  {"screen": "question", "until": "answer",
   "ask": {"header": "Bash command", "detail": "Run the tests", "command": "npm test",
           "prompt": "Do you want to proceed?",
           "choices": ["Yes", "Yes, and don't ask again for npm commands", "No"]}},
  {"screen": "idle", "said": "The tests pass.", "until": "forever"}]})";

bool eventually(const std::function<bool()>& done) {
  for (auto until = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < until;) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// A home whose PATH starts with the pane server and a fixture `claude`,
// which asks its question as soon as it starts.
class ServiceAnswerRoad : public ::testing::Test {
 protected:
  ServiceAnswerRoad() {
    std::filesystem::create_directories(home_.dir() / "bin");
    std::filesystem::create_directories(home_.dir() / "work");
    setenv("PATH", (home_.dir() / "bin").string().append(":/usr/bin:/bin").c_str(), 1);
    std::filesystem::create_symlink(test_paths::build_dir() + "/platform/panex/panex", home_.dir() / "bin/panex");
    std::filesystem::create_symlink(test_paths::build_dir() + "/platform/agents/fixture-agent",
                                    home_.dir() / "bin/claude");
    panex_test::write_file(home_.dir() / "script.json", kScript);
    setenv("SHELL", "/bin/sh", 1);
    setenv("FIXTURE_RECORD", record().c_str(), 1);
    setenv("FIXTURE_SCRIPT", (home_.dir() / "script.json").c_str(), 1);
  }
  ~ServiceAnswerRoad() override {
    panex::server::stop(yours_);
    unsetenv("FIXTURE_RECORD");
    unsetenv("FIXTURE_SCRIPT");
  }

  std::string record() const { return (home_.dir() / "record").string(); }

  // Starts the agent and reads its pane into the inbox as the pane watcher
  // does, until the question shows.
  void start_asking() {
    ASSERT_TRUE(panex::server::start(yours_));
    auto opened = panex::open_workspace(yours_, (home_.dir() / "work").string(), "Answer test");
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_TRUE(panex::start_with(yours_, "ann", "claude", opened->root_pane, {}));
    ASSERT_TRUE(eventually([&] {
      look();
      return inbox_->with([](inbox::Inbox& in) { return in.find("ann") && in.find("ann")->question; });
    })) << panex::read(yours_, "ann", panex::Source::Visible, std::nullopt, false).value_or("");
  }
  void look() {
    auto agents = panex::list_agents(yours_);
    if (!agents) return;
    for (const auto& agent : *agents) {
      auto screen =
          panex::read(yours_, agent.name.value_or(agent.pane_id), panex::Source::Visible, std::nullopt, false);
      if (!screen) continue;
      auto parsed = question::parse_for(agent.agent, *screen);
      inbox_->with([&](inbox::Inbox& in) { in.upsert(panex::Origin::Yours, agent, parsed); });
    }
  }
  std::string question_id() {
    return inbox_->with([](inbox::Inbox& in) { return in.find("ann")->question->id; });
  }
  int count_of(const std::string& line) {
    std::string recorded = panex_test::read_file(record()), wanted = line + "\n";
    int n = 0;
    for (auto at = recorded.find(wanted); at != std::string::npos; at = recorded.find(wanted, at + 1))
      if (at == 0 || recorded[at - 1] == '\n') ++n;
    return n;
  }

  panex_test::TempHome home_;
  panex::Flocket yours_;
  locks::Shared<inbox::Inbox> inbox_ = locks::shared<inbox::Inbox>("inbox lock");
  service::Service service_{inbox_,
                            {yours_, panex::Owned::vorn(home_.dir() / "panex.toml")},
                            locks::shared<vorn::Setup>("setup lock"),
                            locks::shared<panex::Size>("size lock"),
                            std::make_shared<service::Secret>(),
                            locks::shared<talk::Talk>("talk lock")};
};

TEST_F(ServiceAnswerRoad, ThePollViewShowsTheQuestionWithItsChoicesAndRisk) {
  start_asking();
  const nlohmann::json view = service::inbox_list(service_, nullptr);
  ASSERT_EQ(view["entries"].size(), 1u);
  const nlohmann::json& ann = view["entries"][0];
  EXPECT_EQ(ann["target"], "ann");
  EXPECT_EQ(ann["kind"], "claude");
  EXPECT_EQ(ann["needs_you"], true);
  EXPECT_EQ(view["waiting"], 1);
  const nlohmann::json& q = ann["question"];
  EXPECT_EQ(q["command"], "npm test");
  ASSERT_EQ(q["choices"].size(), 3u);
  EXPECT_EQ(q["choices"][0]["label"], "Yes");
  EXPECT_EQ(q["choices"][1]["lasting"], true);
  EXPECT_EQ(q["choices"][2]["declines"], true);
  EXPECT_EQ(q["risk"]["source"], "rules");
  EXPECT_TRUE(q["risk"]["level"].is_string()) << q.dump();
}

TEST_F(ServiceAnswerRoad, AStaleAnswerTypesNothingAndAGoodOneReachesTheAgentOnce) {
  start_asking();
  const std::string id = question_id();
  auto stale = service::answer(service_, "ann", id + "7", 1, std::nullopt, service::Source::mac);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().code, "stale");

  auto sent = service::answer(service_, "ann", id, 1, std::nullopt, service::Source::mac);
  ASSERT_TRUE(sent) << sent.error().message;
  EXPECT_EQ(*sent, nlohmann::json({{"sent", 1}, {"label", "Yes"}}));
  EXPECT_EQ(service::answer(service_, "ann", id, 1, std::nullopt, service::Source::mac).error().code, "answered");

  EXPECT_EQ(count_of("key 1"), 1) << panex_test::read_file(record());
  EXPECT_EQ(count_of("chose 1"), 1);
  EXPECT_EQ(panex_test::read_file(record()).find("key "), panex_test::read_file(record()).find("key 1"))
      << "no other key went";
  // The follow-up saw the question go.
  EXPECT_FALSE(inbox_->with([](inbox::Inbox& in) { return in.find("ann")->question.has_value(); }));
}

}  // namespace
