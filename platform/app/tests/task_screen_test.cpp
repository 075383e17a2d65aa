// The task commands through vorn-app's full screen, against the real
// service, the project's pane server and fixture agents that record what
// is typed into them: a task about "this"; a task's diff, a review comment
// sent to its agent, a second task's recap, review and folder put back; a
// goal split into two parts on a git repository, run and brought together;
// an agent's page warning of another editing its file, and the agent asked
// to wait; and the day's spend limit kept across a restart.
#include "road_world.h"
#include "tmux_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <thread>

namespace VornKitTest {
namespace {

namespace fs = std::filesystem;

void write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

class VornAppTaskScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every agent the service starts records what it is typed, and is idle again soon after each prompt.
    write(world_.dir + "/script.json",
          R"({"loop": true, "steps": [{"screen": "idle", "until": "prompt"},
              {"screen": "working", "until": "200ms", "every_ms": 100},
              {"screen": "idle", "said": "Done.", "until": "prompt"}]})");
    world_.environment["FIXTURE_SCRIPT"] = world_.dir + "/script.json";
    world_.environment["FIXTURE_RECORD"] = record();
    world_.startPaneServer();
  }
  std::string record() const { return world_.dir + "/agents.record"; }
  // Until what the agents were typed holds the pattern.
  bool typed(const std::string& pattern) {
    std::regex wanted(pattern);
    return eventually([&] { return std::regex_search(readFile(record()), wanted); }, kWithin);
  }
  // The app once its service answers.
  static bool connected(Tmux& app) { return app.shows(R"( Vorn · (?:(?!not connected)[^\n])*\n)"); }
  World world_;
};

TEST_F(VornAppTaskScreen, ATaskAboutThisReachesTheAgentWithTheItemMeant) {
  const std::string project = world_.dir + "/home/notes";
  fs::create_directories(project);
  write(project + "/notes.txt", "one\n");
  world_.environment["VORN_FAKE_THIS"] = project + "/notes.txt";
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(connected(app)) << app.last();
  ASSERT_TRUE(app.startsTask("task ~/notes fix this")) << app.last();
  EXPECT_TRUE(typed(R"(text fix this\n(key ctrl\+j\n)+text \(This: notes\.txt\))"))
      << readFile(record()) << app.screen();
}

TEST_F(VornAppTaskScreen, ATasksDiffShowsTheChangedLinesAndTakesAComment) {
  const std::string project = world_.dir + "/home/site";
  fs::create_directories(project);
  write(project + "/page.txt", "one\ntwo\nthree\n");
  // The agents work on after each prompt, never finishing: the line that
  // answers a command is never replaced by the notice of an agent that
  // finished meanwhile (a ready agent given the task can finish before the
  // start is answered).
  write(world_.dir + "/script.json", R"({"steps": [{"screen": "idle", "until": "prompt"},
      {"screen": "working", "until": "prompt", "every_ms": 100},
      {"screen": "working", "until": "prompt", "every_ms": 100}]})");
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(connected(app)) << app.last();
  ASSERT_TRUE(app.startsTask("starter review ~/site")) << app.last();
  ASSERT_TRUE(typed("Review my uncommitted changes")) << readFile(record()) << app.screen();

  write(project + "/page.txt", "one\nTWO\nthree\n");
  app.command("diff 1 page.txt");
  ASSERT_TRUE(app.shows(R"(── page\.txt  \+1 −1)")) << app.last();
  EXPECT_TRUE(std::regex_search(app.last(), std::regex(R"(2\s+-two\n\s+2 \+TWO)"))) << app.last();
  app.keys({"Escape"});
  app.command("comment 1 page.txt 2 Why in capitals?");
  ASSERT_TRUE(app.shows(R"(Comment on page\.txt:2 · 1 comment\.)")) << app.last();
  app.command("review 1");
  ASSERT_TRUE(app.shows(R"(1 comment sent to \S+)")) << app.last();
  EXPECT_TRUE(typed(R"(text [^\n]*Why in capitals\?)")) << readFile(record()) << app.screen();
  std::smatch first;
  ASSERT_TRUE(std::regex_search(app.last(), first, std::regex(R"(1 comment sent to (\S+))")));
  const std::string firstAgent = first[1];

  // A second task in the folder has an agent of its own (the one kept
  // ready there, or a new one); its review goes to that one.
  ASSERT_TRUE(app.startsTask("starter explain ~/site")) << app.last();
  ASSERT_TRUE(typed("Explain this project")) << readFile(record()) << app.screen();
  app.command("recap 2");
  ASSERT_TRUE(app.shows(R"(── t\S+ · [^\n]*\n +\S+ in \S+/home/site\n)")) << app.last();
  std::smatch second;
  ASSERT_TRUE(std::regex_search(app.last(), second, std::regex(R"(\n +(\S+) in \S+/home/site\n)")));
  const std::string secondAgent = second[1];
  EXPECT_NE(secondAgent, firstAgent);
  app.keys({"Escape"});
  write(project + "/page.txt", "one\nTWO\nTHREE\n");
  app.command("diff 2 page.txt");
  ASSERT_TRUE(app.shows(R"(── page\.txt  \+1 −1[^@]*@@[^\n]*\n[^\n]*\n[^\n]*\n\s+3\s+-three)")) << app.last();
  app.keys({"Escape"});
  app.command("comment 2 page.txt 3 And this one?");
  ASSERT_TRUE(app.shows(R"(Comment on page\.txt:3 · 1 comment\.)")) << app.last();
  app.command("review 2");
  EXPECT_TRUE(app.shows("1 comment sent to " + secondAgent)) << app.last();
  EXPECT_TRUE(typed(R"(text [^\n]*And this one\?)")) << readFile(record()) << app.screen();

  // Put back as the service does by default, the folder keeps the change the agent didn't make.
  app.command("restore 2");
  EXPECT_TRUE(app.shows(R"(Nothing put back: what others changed stays \(undo t\S+ anyway)")) << app.last();
  EXPECT_EQ(readFile(project + "/page.txt"), "one\nTWO\nTHREE\n");
}

// A goal in two parts on a git repository, from the keyboard: split, the
// second part given its words, started, each part's agent answered once it
// has changed its own worktree, and the parts brought together.
TEST_F(VornAppTaskScreen, AGoalInTwoPartsIsSplitRunAndBroughtTogether) {
  write(world_.dir + "/script.json",
        R"({"steps": [{"screen": "idle", "until": "prompt"}, {"screen": "question", "until": "answer"},
            {"screen": "working", "until": "key", "every_ms": 100},
            {"screen": "idle", "said": "Done.", "until": "prompt"}]})");
  for (const char* who : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) world_.environment[who] = "Vorn Test";
  for (const char* who : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) world_.environment[who] = "test@127.0.0.1";
  const std::string repo = world_.dir + "/home/shop";
  fs::create_directories(repo);
  write(repo + "/README", "shop\n");
  for (std::vector<std::string> git :
       {std::vector<std::string>{"init", "-q", "-b", "main"}, {"add", "README"}, {"commit", "-q", "-m", "start"}}) {
    git.insert(git.begin(), {"-C", repo});
    world_.run("/usr/bin/git", git);
  }
  Tmux app(world_, {"--poll", "0.2", "--undo", "600", "--notice", "600"}, 120, 40);
  ASSERT_TRUE(connected(app)) << app.last();

  app.command("split add a and b");
  ASSERT_TRUE(app.shows("Part 2 has no words")) << app.last();
  app.keys({"Escape"});
  for (const char* edit : {"part 1 folder ~/shop", "part 2 folder ~/shop", "part 2 says add b"}) {
    app.command(edit);
    ASSERT_TRUE(app.shows("conduct")) << edit << "\n" << app.last();
    app.keys({"Escape"});
  }
  // Started again while the service's own pane server is still getting ready.
  for (int tries = 0; tries < 60; ++tries) {
    app.command("conduct yes");
    ASSERT_TRUE(app.shows("Started the run|Not started: ")) << app.last();
    if (!app.refusedUntilReady()) break;
    app.keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  ASSERT_TRUE(app.shows("Started the run")) << app.last();

  // Each part's agent asks once it has the part; by then its worktree is there to change.
  ASSERT_TRUE(app.shows("Vorn · 2 need you|Vorn · 2 needs you")) << app.last();
  const auto trees = world_.run("/usr/bin/git", {"-C", repo, "worktree", "list", "--porcelain"});
  std::vector<std::string> parts;
  std::regex tree(R"(worktree (\S+)\n[^\n]*\nbranch refs/heads/vorn/)");
  for (std::sregex_iterator at(trees.begin(), trees.end(), tree), end; at != end; ++at) parts.push_back((*at)[1]);
  ASSERT_EQ(parts.size(), 2u) << trees;
  write(parts[0] + "/a.txt", "a\n");
  write(parts[1] + "/b.txt", "b\n");
  for (const char* left : {"Vorn · 1 needs you", R"(Vorn · (?:(?!needs you)[^\n])*\n)"}) {
    app.keys({"1"});
    app.keys({"n"});
    ASSERT_TRUE(app.shows(left)) << app.last();
  }
  // A part is done once the service has seen its agent work: both work
  // until told, and the task list read while they do lets the service see it.
  ASSERT_TRUE(app.shows("Vorn · 2 working")) << app.last();
  app.command("tasks");
  ASSERT_TRUE(app.shows("── Tasks")) << app.last();
  app.keys({"Escape"});
  app.command("runs");
  ASSERT_TRUE(app.shows(R"(Part 2 of 2 · [^\n]* · \S+ · claude)")) << app.last();
  std::vector<std::string> agents;
  std::regex agent(R"(Part \d of 2 · [^\n]*? · (\S+) · claude)");
  const std::string view = app.last();
  for (std::sregex_iterator at(view.begin(), view.end(), agent), end; at != end; ++at) agents.push_back((*at)[1]);
  ASSERT_EQ(agents.size(), 2u) << view;
  app.keys({"Escape"});
  // A part's agent page names its part.
  app.command("agent " + agents[0]);
  EXPECT_TRUE(app.shows(R"(\nPart \d of 2 · [^·\n]+\n)")) << app.last();
  app.keys({"Escape"});
  for (const auto& name : agents) {
    app.command("type " + name + " go on");
    ASSERT_TRUE(app.shows("Typed into " + name)) << app.last();
  }
  for (int tries = 0; tries < 300; ++tries) {
    app.command("runs");
    if (app.shows("ready: run 1 together|not ready") && app.last().find("ready: run 1 together") != std::string::npos)
      break;
    app.keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(app.shows("All 2 parts done · 2 files changed")) << app.last();
  app.keys({"Escape"});
  app.command("run 1 together");
  EXPECT_TRUE(app.shows(R"(Brought together on vorn/\S+ · 2 files)")) << app.last();
}

// Two agents at work whose sessions edit one file: the page of one warns
// of the other, and the one asked to wait from the keyboard is typed the
// words the service prepared for it.
TEST_F(VornAppTaskScreen, AnAgentAskedToWaitGetsThePreparedWords) {
  write(world_.dir + "/script.json",
        R"({"steps": [{"screen": "idle", "until": "prompt"}, {"screen": "working", "until": "forever"}]})");
  const std::string work = world_.dir + "/work";
  write(work + "/cart.c", "int total;\n");
  for (const std::string name : {"w1", "w2"}) {
    world_.startAgent(name);
    world_.run(kBuild + "/platform/panex/panex", {"agent", "prompt", name, "tidy the cart"});
    // Its session as Claude Code writes one: the session file under its pid, the transcript editing cart.c.
    auto pid = world_.run("/usr/bin/pgrep", {"-f", world_.record(name)});
    pid.erase(pid.find_last_not_of("\n") + 1);
    pid.erase(0, pid.find_last_of('\n') + 1);  // the agent itself, should a shell stand before it
    ASSERT_FALSE(pid.empty()) << name;
    std::string folder;
    for (char c : work) folder += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    const std::string claude = world_.dir + "/home/.claude";
    fs::create_directories(claude + "/sessions");
    fs::create_directories(claude + "/projects/" + folder);
    write(claude + "/sessions/" + pid + ".json", R"({"sessionId": "s)" + name + R"(", "cwd": ")" + work + "\"}");
    write(
        claude + "/projects/" + folder + "/s" + name + ".jsonl",
        R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"1","name":"Edit","input":{"file_path":")" +
            work + "/cart.c\"}}]}}\n");
  }
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
  ASSERT_TRUE(app.shows(R"(w1 and w2 are both editing cart\.c|w2 and w1 are both editing cart\.c)")) << app.last();
  // Its page warns of the other (tagged too, as its edit isn't finished)
  // and offers the words that ask it to wait.
  app.command("agent w2");
  EXPECT_TRUE(app.shows(R"(Same file as w1\n *w1 is editing cart\.c too\n *agent w1: Open w1\n)"
                        R"( *wait w2: Send to w2 · Your user asks, through Vorn: w1, another agent)"))
      << app.last();
  app.keys({"Escape"});
  app.command("wait w2 yes");
  EXPECT_TRUE(app.shows("Asked w2 to wait")) << app.last();
  EXPECT_TRUE(eventually(
      [&] {
        return readFile(world_.record("w2")).find("is editing cart.c at the same time as you. Don't change it again") !=
               std::string::npos;
      },
      kWithin))
      << readFile(world_.record("w2"));
}

TEST_F(VornAppTaskScreen, TheDaysSpendLimitIsKeptAfterARestart) {
  {
    Tmux app(world_, {"--poll", "0.2", "--notice", "600"});
    ASSERT_TRUE(connected(app)) << app.last();
    app.command("spend limit 50M");
    ASSERT_TRUE(app.shows("today's limit of 50M tokens")) << app.last();
    app.keys({"Escape"});
    app.keys({"q"});
    ASSERT_TRUE(app.ended()) << app.screen();
  }
  // A tmux server of its own: the first one's socket may still be going away.
  Tmux app(world_, {"--poll", "0.2", "--notice", "600"}, 100, 30, "again");
  ASSERT_TRUE(connected(app)) << app.last();
  app.command("spend");
  EXPECT_TRUE(app.shows("today's limit of 50M tokens")) << app.last();
}

}  // namespace
}  // namespace VornKitTest
