// The loop that gives the talk tools to agents already running in the
// service's own terminals: which agents it picks, what each outcome leaves
// in its tried set, and a fixture Claude Code restarted with the tools in
// our own pane server.
#include <gtest/gtest.h>
#include <signal.h>

#include "base/env/env.h"
#include "panex_launcher/panex_launcher.h"
#include "panex/verbs.h"
#include "talk_tools/talk_tools.h"
#include "support/forever.h"
#include "support/ops_service.h"
#include "support/standin_home.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using panex::AgentState;
using panex::Origin;

// The targets that a pass tried, from its lines.
std::vector<std::string> tried_in(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const std::string head = "talk: couldn't give the tools to ";
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void, and
    // this one returns the names.
    EXPECT_TRUE(line.starts_with(head)) << line;
    // The search for the colon starts past the head, since the head has a colon of its own after
    // "talk". From "talk: couldn't give the tools to ann: no server" this cuts "ann".
    out.push_back(line.substr(head.size(), line.find(':', head.size()) - head.size()));
  }
  return out;
}

// Every pane-server verb of the own terminals fails, so each agent the loop
// picks shows as a failure line.
struct TalkToolsPicking : ::testing::Test, launch_test::OpsService {
  locks::Named<talk::Tokens> tokens{"tokens lock"};
  // Handed to each pass and kept between them, so a later pass in the same test sees what an
  // earlier one tried. gtest builds the fixture anew for each test, which starts the set empty.
  std::set<std::string> tried;
  TalkToolsPicking() : OpsService(panex::Flockets{.yours = {}, .vorn = {.outside = true}}) {}
};

// Four of the eleven agents are picked. "yours" falls out by origin, "vibe" and "grok" by kind,
// "working" and "blocked" by state, "wired" by its token and "asks-you" by its open question.
// "grok" is Done, as "done-opencode" is, so its state isn't what leaves it out.
TEST_F(TalkToolsPicking, OnlyRestingTalkingAgentsOfTheOwnTerminalsOnce) {
  struct Case {
    Origin origin;
    std::string name;
    AgentState state;
    std::string kind;
  } agents[] = {
      {Origin::Vorn, "idle-claude", AgentState::Idle, "claude"},
      {Origin::Yours, "yours", AgentState::Idle, "claude"},
      {Origin::Vorn, "vibe", AgentState::Idle, "vibe"},
      {Origin::Vorn, "grok", AgentState::Done, "grok"},
      {Origin::Vorn, "working", AgentState::Working, "codex"},
      {Origin::Vorn, "blocked", AgentState::Blocked, "claude"},
      {Origin::Vorn, "done-opencode", AgentState::Done, "opencode"},
      {Origin::Vorn, "idle-codex", AgentState::Idle, "codex"},
      {Origin::Vorn, "wired", AgentState::Idle, "claude"},
      {Origin::Vorn, "asks-you", AgentState::Idle, "claude"},
      {Origin::Vorn, "asks-allowed", AgentState::Idle, "claude"},
  };
  int pane = 0;
  // The counter goes up before use, so the panes are %1 to %11. The agent added further down takes
  // %40 to stay clear of them.
  for (const auto& a : agents) add_agent(a.origin, a.name, "%" + std::to_string(++pane), a.state, a.kind, "/src/app");
  // A token held under an agent's name is enough to leave that agent out, with nothing in the
  // tried set.
  tokens.with([](talk::Tokens& t) { t.insert("tok", "wired"); });
  // The agents must be in the inbox by now: the entry that find gives is used without a check. A
  // question is set by pane id, but allowed by the agent's name and the question's id.
  inbox->with([](inbox::Inbox& in) {
    for (const char* name : {"asks-you", "asks-allowed"})
      in.set_question(Origin::Vorn, in.find(name)->pane_id, inbox_fixture::asking());
    const inbox::Entry* allowed = in.find("asks-allowed");
    // A failed ASSERT here leaves the lambda, not the test, which would go on to the passes below.
    ASSERT_TRUE(in.allow("asks-allowed", allowed->question->id));
    // The same request asked again: the allowance loop answers it.
    in.find_mut("asks-allowed")->paused.reset();
  });

  auto first = tried_in(talk_tools::give_tools_once(service, tokens, tried));
  // Sorted because the order in which a pass takes its agents isn't part of what is checked.
  std::ranges::sort(first);
  EXPECT_EQ(first, (std::vector<std::string>{"asks-allowed", "done-opencode", "idle-claude", "idle-codex"}));
  // The same four agents are still resting, so the names kept in the tried set are what makes this
  // pass empty.
  EXPECT_TRUE(talk_tools::give_tools_once(service, tokens, tried).empty()) << "a failure isn't tried again";

  // Added before talking is turned off, so the next pass has an agent it could pick and its empty
  // result says something.
  add_agent(Origin::Vorn, "later", "%40", AgentState::Idle, "claude", "/src/app");
  panex_test::write_file(home() / "config/wendle/settings.json", R"({"agents_talk": false})");
  EXPECT_TRUE(talk_tools::give_tools_once(service, tokens, tried).empty()) << "talking turned off";
  panex_test::write_file(home() / "config/wendle/settings.json", R"({"agents_talk": true})");
  // The setting took effect between passes of one service, without a new one being built. "later"
  // is still picked, so the pass made while talking was off didn't mark it as tried, and the four
  // earlier failures stay left out.
  EXPECT_EQ(tried_in(talk_tools::give_tools_once(service, tokens, tried)), std::vector<std::string>{"later"});
}

TEST(TalkTools, OnlyAnAgentBusyWithACommandIsTriedAgain) {
  struct Case {
    std::expected<moving::Rewired, std::string> outcome;
    std::string line;
    // Whether the name is still in the tried set afterwards. A name taken out can be picked by a
    // later pass, which suits an agent whose command will end.
    bool stays;
  } cases[] = {
      {moving::Rewired::restarted, "talk: gave the tools to ann", true},
      {moving::Rewired::has_the_tools, "talk: ann has the tools already, left running", true},
      {moving::Rewired::busy, "talk: ann is running a command, left running for now", false},
      {std::unexpected("its process didn't end"), "talk: couldn't give the tools to ann: its process didn't end", true},
  };
  for (const auto& c : cases) {
    // Filled again for each case, as the busy one takes "ann" out. "bob" is there to show that the
    // outcome for one agent leaves the others' names alone.
    std::set<std::string> tried = {"ann", "bob"};
    EXPECT_EQ(talk_tools::note_rewired(tried, "ann", c.outcome), c.line);
    EXPECT_EQ(tried.contains("ann"), c.stays) << c.line;
    EXPECT_TRUE(tried.contains("bob"));
  }
}

// A fixture Claude Code started without the tools in our own pane server,
// with the session file Claude Code writes for its process.
struct TalkToolsRoad : ::testing::Test {
  panex_test::StandinHome home{"claude"};
  clocks::Manual& clock = forever::make<clocks::Manual>();
  locks::Shared<talk::Tokens> tokens = locks::shared<talk::Tokens>("tokens lock");
  locks::Shared<inbox::Inbox> inbox = locks::shared<inbox::Inbox>("inbox lock", clock, inbox_fixture::rules());
  // Built from the inbox and from home.own(), so both have to be declared above it: members are
  // initialised in the order of their declaration.
  service::Service service{inbox,
                           {{}, home.own()},
                           locks::shared<vorn::Setup>("setup lock"),
                           locks::shared<panex::Size>("size lock"),
                           std::make_shared<service::Secret>(),
                           locks::shared<talk::Talk>("talk lock")};
  std::string pane;

  // The order matters: the server has to be up before a pane is opened, the agent has to run
  // before its process id can name the session file, and the launcher that adds the tools goes in
  // last, so that ann starts without them. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(panex::server::ensure_up(home.own(), 100, 30));
    panex::PanexLauncher plain{{}, home.own()};
    auto opened = plain.open(home.work().string(), "ann");
    ASSERT_TRUE(opened) << opened.error().text();
    pane = opened->root_pane;
    ASSERT_TRUE(plain.start_model("ann", "claude", pane, std::nullopt));
    ASSERT_TRUE(plain.wait_ready("ann", 10s));
    auto processes = panex::foreground_processes(home.own(), pane);
    // With exactly one foreground process, front() isn't a guess among several.
    ASSERT_TRUE(processes && processes->size() == 1u);
    const auto pid = std::to_string(processes->front().pid);
    panex_test::write_file(fs::path(env::process().get("HOME").value_or("")) / ".claude/sessions" / (pid + ".json"),
                           R"({"pid":)" + pid + R"(,"sessionId":"s1","cwd":")" + home.work().string() + R"("})");
    // The wiring gets the fixture's own token holder, which is how the test can see that a token
    // was made for ann.
    talk::Wiring wiring{fs::path(env::process().get("HOME").value_or("")) / "talk", "/nowhere/agent.sock", "wendle",
                        tokens};
    // The lambda keeps a copy of the wiring, since the launcher outlives this function and its
    // local variable.
    service.use_launcher(std::make_shared<panex::PanexLauncher>(
        panex::Flocket{}, home.own(),
        [wiring](const std::string& name,
                 const std::string& kind) -> std::expected<std::vector<std::string>, std::string> {
          auto words = wiring.args(name, kind);
          if (!words) return std::unexpected(words.error().message());
          return *words;
        }));
    // Entered by hand as an idle claude agent of Origin::Vorn, the conditions under which a pass
    // picks an agent.
    inbox->with([&](inbox::Inbox& in) {
      in.upsert(Origin::Vorn, inbox_fixture::agent(pane, "ann", AgentState::Idle, "claude", home.work().string()),
                std::nullopt);
    });
  }
};

TEST_F(TalkToolsRoad, AnAgentWithoutTheToolsIsRestartedWithThem) {
  std::set<std::string> tried;
  EXPECT_EQ(talk_tools::give_tools_once(service, *tokens, tried),
            std::vector<std::string>{"talk: gave the tools to ann"});
  const std::string recorded = home.recorded();
  // The flag is looked for right after "args ", so it has to be the first argument of the
  // restarted agent.
  EXPECT_NE(recorded.find("args --mcp-config "), std::string::npos) << recorded;
  EXPECT_NE(recorded.find(" --allowedTools mcp__vorn__"), std::string::npos) << recorded;
  EXPECT_TRUE(tokens->with([](talk::Tokens& t) { return t.wired(); }) == std::vector<std::string>{"ann"});
  // By now ann is in the tried set and has a token as well, and either would leave it out.
  EXPECT_TRUE(talk_tools::give_tools_once(service, *tokens, tried).empty());

  // Another run of the service: no token yet, but the agent has the tools.
  auto processes = panex::foreground_processes(home.own(), pane);
  // The restart gave ann a new process, so its id is read again and the session file is written
  // under that name.
  ASSERT_TRUE(processes && processes->size() == 1u);
  const auto pid = std::to_string(processes->front().pid);
  panex_test::write_file(fs::path(env::process().get("HOME").value_or("")) / ".claude/sessions" / (pid + ".json"),
                         R"({"pid":)" + pid + R"(,"sessionId":"s1","cwd":")" + home.work().string() + R"("})");
  // With an empty token holder and an empty tried set, nothing kept from the first pass can rule
  // ann out. The line below shows that it is picked, found to have the tools and not restarted.
  locks::Named<talk::Tokens> fresh{"tokens lock"};
  std::set<std::string> none;
  EXPECT_EQ(talk_tools::give_tools_once(service, fresh, none),
            std::vector<std::string>{"talk: ann has the tools already, left running"});
}

}  // namespace
