// The agents' commands over a scripted service: an agent's page (its
// conversation or screen, its kind, its overlap, its part of a run), typing
// into it, and the agents' programs set up, moved in and hooked.
#include "agents.h"
#include "app_world.h"
#include "task_world.h"

#include "vornkit/agents/agent_kind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace VornKitTest {
namespace {

// Adds nothing to TaskCommands; it only gives these tests a suite name of their own over the same
// scripted service.
class VornAppAgentPages : public TaskCommands {};

// Two agents edit the same file, but only w2 is asked to wait and only w2 has a part in a run. The
// test reads both pages to see that each agent gets its own side of the overlap and nothing of the
// other's.
TEST_F(VornAppAgentPages, AnAgentsPageNamesItsOverlapAndItsPartOfARun) {
  Json part = entry("w2", "working");
  part["conductor"] = {{"run", "r1"}, {"goal", "do a and b"}, {"part", 2}, {"of", 2}};
  Json list = inboxOf(Json::array({entry("w1", "working"), part}));
  // Both agents are in the overlap, while `pending` and `wait` name w2 alone. That difference is
  // what puts the "wait w2" line on one page and keeps it off the other.
  list["overlaps"] = Json::array({{{"id", "o1"},
                                   {"agents", {"w1", "w2"}},
                                   {"files", Json::array({{{"name", "a.txt"}, {"path", "/p/a.txt"}}})},
                                   {"pending", {"w2"}},
                                   {"wait", Json::array({{{"agent", "w2"}, {"words", "Please wait for w1."}}})}}});
  service.answer("inbox.list", list);
  service.answer("conductor.list", {{"runs", Json::array({runOf()})}});
  service.answer("agent.chat", {{"available", false}, {"reason", "not read"}});
  // The poll brings in the inbox with its overlap; the runs come from a separate refresh, whose
  // reply is delivered by the drain. The heard() after it throws away what was said so far, so
  // that only the page is compared.
  poll();
  model->tasksModel().refreshConductor();
  main.drain();
  heard();
  type("agent w2");
  const auto page = heard();
  EXPECT_NE(page.find("Same file as w1\nw1 is editing a.txt too\nagent w1: Open w1\n"
                      "wait w2: Send to w2 · Please wait for w1.\nPart 2 of 2 · Failed.\n"),
            std::string::npos)
      << page;
  type("agent w1");
  const auto other = heard();
  EXPECT_NE(other.find("w2 is editing a.txt too\nagent w2: Open w2\n"), std::string::npos) << other;
  // Checks what w1's page must leave out: the heading and the wait line belong to w2, and w1's
  // entry carries no part of a run.
  for (const char* absent : {"Same file as", "wait w1", "Part "})
    EXPECT_EQ(other.find(absent), std::string::npos) << absent << "\n" << other;
}

// One program as the service reports it in its set-up. The cases vary the kind, name and step; the
// command is the same for all, and no expectation looks at it.
Json setupOf(const std::string& kind, const std::string& name, const std::string& step) {
  return {{"kind", kind}, {"name", name}, {"step", step}, {"command", "curl -fsSL https://example.test | bash"}};
}

TEST_F(VornAppAgentPages, TheSetUpSaysEachProgramsStateInWordsAndTheCommandToGoOn) {
  // The closing line follows the most advanced need among the programs. One that is signing in
  // wins even when another listed before it is signed out; with none under way a sign-in is
  // offered, and an install only when nothing waits for a sign-in.
  struct Case {
    Json agents;
    std::string said;
  } cases[] = {
      {Json::array({setupOf("claude", "Claude Code", "signed_out"), setupOf("opencode", "OpenCode", "signing_in")}),
       "  Claude Code    claude    Not signed in yet\n  OpenCode       opencode  Starting the sign-in\n"
       "Setting up: setup again shows how it goes.\n"},
      {Json::array({setupOf("codex", "Codex", "signed_out"), setupOf("grok", "Grok", "missing")}),
       "  Codex          codex     Not signed in yet\n  Grok           grok      Not on this Mac yet\n"
       "Sign in to Codex: signin codex, or install <kind> or signin <kind> for another.\n"},
      {Json::array({setupOf("claude", "Claude Code", "missing")}),
       "  Claude Code    claude    Not on this Mac yet\n"
       "Install Claude Code: install claude, or install <kind> or signin <kind> for another.\n"},
  };
  // The scripted answer is replaced on each round, so every case is a fresh look; the JSON is
  // printed on failure to tell which case it was.
  for (const auto& c : cases) {
    service.answer("agents.setup", {{"agents", c.agents}});
    type("setup");
    EXPECT_EQ(heard(), "Looking at the agents' programs…\nAgents on this machine\n" + c.said) << c.agents.dump();
  }
  // An empty list of providers isn't shown as an empty page: the reply gives both possible reasons
  // and points to `setup`.
  service.answer("providers.status", {{"providers", Json::array()}});
  expectSaid({{"providers",
               "No Claude Code or Codex account is known: neither program is found, or the service is still asking "
               "them (providers again in a few seconds). setup shows every agent's program.\n"}});
}

TEST_F(VornAppAgentPages, AnInstallIsFollowedUntilItEndsAndACancelSaysWhetherOneRan) {
  service.answer("agents.install", setupOf("grok", "Grok", "installing"));
  // The install's own reply gives the first line; what happens after that is read from
  // agents.setup, so this answer is what keeps the install going.
  service.answer("agents.setup", {{"agents", Json::array({setupOf("grok", "Grok", "installing")})}});
  expectSaid({{"install Grok", "Grok: Installing with xAI’s installer\n"}});
  // The person typed the display name "Grok", and the service must still be sent the kind "grok".
  EXPECT_EQ(service.calls("agents.install"), (std::vector<Json>{{{"kind", "grok"}}}));
  wait(2);
  EXPECT_EQ(heard(), "") << "still installing";
  // The step changes to failed and carries a reason. The line said is that reason, not general
  // words for a failed step.
  Json failed = setupOf("grok", "Grok", "failed");
  failed["why"] = "Grok’s installer couldn't be downloaded. Check you're online, then try again.";
  service.answer("agents.setup", {{"agents", Json::array({failed})}});
  wait(2);
  EXPECT_EQ(heard(), "Grok: Grok’s installer couldn't be downloaded. Check you're online, then try again.\n");
  // Ten more seconds with the same failed answer stay silent, which shows that following stops at
  // the end instead of repeating it.
  wait(10);
  EXPECT_EQ(heard(), "") << "told once";

  // A refusal by the service is said in its own words. The misspelt "open_code", on the other
  // hand, is turned down before any request, so the last install call seen below is still the one
  // for "opencode".
  service.refuse("agents.install", "setup_failed", "OpenCode is installed already.");
  service.answer("agents.cancel", setupOf("codex", "Codex", "signed_out"));
  expectSaid({
      {"install opencode", "OpenCode is installed already.\n"},
      {"install open_code", "“install” takes one of claude, codex, vibe, opencode, grok, not “open_code”.\n"},
      {"cancelsetup codex", "Nothing of its set-up was running. Codex: Not signed in yet\n"},
  });
  EXPECT_EQ(service.calls("agents.install").back(), (Json{{"kind", "opencode"}}));
  // The cancel gets the same "signed_out" answer both times, so the different wording must come
  // from the set-up: codex wasn't under way in the earlier answer, and here it is signing in.
  service.answer("agents.setup", {{"agents", Json::array({setupOf("codex", "Codex", "signing_in")})}});
  expectSaid({{"cancelsetup codex", "Stopped. Codex: Not signed in yet\n"}});
}

// Built straight on AppWorld, without the task fixture, as these tests need just an inbox of
// agents and a scripted service.
class VornAppAgents : public ::testing::Test, public AppWorld {};

TEST_F(VornAppAgents, AnAgentsPageLaysOutItsConversationOrItsScreen) {
  list(Json::array({entry("w1", "working")}));
  // One message of each role. The agent's text holds a heading, a list item and a code block, to
  // show how each comes out on a plain terminal.
  service.answer(
      "agent.chat",
      {{"available", true},
       {"messages",
        {{{"role", "you"}, {"text", "fix the build"}, {"at", ""}},
         {{"role", "tool"}, {"name", "Bash"}, {"detail", "cargo build"}, {"at", ""}},
         {{"role", "agent"}, {"text", "## Done\nIt builds:\n\n- the fix\n\n```\ncargo build\n```"}, {"at", ""}}}}});
  type("agent w1");
  const auto page = heard();
  EXPECT_NE(page.find("w1 · "), std::string::npos) << page;
  // The "##" is gone, the dash has become a bullet and the code is indented by four spaces. The
  // tool call is told as "Ran a command" in place of its name. Each line is looked for by itself,
  // so their order isn't tested.
  for (const char* line : {"You: fix the build\n", "  · Ran a command\n", "Done\n", "It builds:\n", "  • the fix\n",
                           "    cargo build\n", "esc back\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
  EXPECT_EQ(service.calls("agent.chat"), (std::vector<Json>{{{"target", "w1"}}}));

  // When the conversation isn't available, the reason the service gives stands on the page in its
  // place.
  service.answer("agent.chat", {{"available", false}, {"reason", "conversations aren't read here"}});
  type("agent w1");
  EXPECT_NE(heard().find("conversations aren't read here\n"), std::string::npos);

  // The screen text comes with bold and colour codes and one "\r\n" ending. The expected text has
  // neither the codes nor the carriage return.
  service.answer("inbox.screen", {{"text", "\x1b[1mcargo\x1b[0m build\r\n\x1b[31merror\x1b[0m: none\n"}});
  type("screen w1");
  const auto screen = heard();
  EXPECT_NE(screen.find("\ncargo build\nerror: none\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("T chat"), std::string::npos) << screen;
}

// An agent's page names its kind in the kind's dot colour and offers the
// cloud action that fits where it runs and how it is marked.
TEST_F(VornAppAgents, AnAgentsPageShowsItsKindsDotAndItsCloudAction) {
  // The conversation is available but empty, so no message text can be mistaken for the lines
  // under test.
  service.answer("agent.chat", {{"available", true}, {"messages", Json::array()}});
  std::vector<VornApp::Line> shown;
  // Takes the pages as lines instead of printed text, because the look and the dot's colour
  // checked at the end can't be seen in what heard() returns.
  VornApp::pageTo([&](const std::vector<VornApp::Line>& lines) { shown = lines; });
  // Lists the one agent, opens its page and joins the lines. `shown` is cleared first, so a page
  // that failed to appear gives empty text and not the previous case's.
  auto pageOf = [&](Json e) {
    list(Json::array({e}));
    shown.clear();
    type("agent " + e["target"].get<std::string>());
    std::string text;
    for (const auto& line : shown) text += line.text + "\n";
    return text;
  };
  // The variants start from the same local codex agent and differ only in their mark. Without one
  // the action names the folder, with "ready" or "moved" it names the agent, and the cloud agent
  // is brought back by its project.
  Json local = entry("w1", "working");
  local["kind"] = "codex";
  local["cwd"] = "/src/shop";
  Json marked = local;
  marked["mark"] = {{"mark_id", "m1"}, {"state", "ready"}};
  Json moved = local;
  moved["mark"] = {{"mark_id", "m1"}, {"state", "moved"}};
  Json cloud = entry("cloud:w2", "working");
  cloud["project"] = "shop";
  Json moving = local;
  // While the move is under way no cloud action fits, so this case expects none at all.
  moving["mark"] = {{"mark_id", "m1"}, {"state", "moving"}};
  const struct {
    Json entry;
    std::optional<std::string> action;
  } cases[] = {
      {local, "Send to Di duver: cloud send /src/shop\n"},
      {marked, "Move to Di duver: cloud leaving w1\n"},
      {moved, "Bring back from Di duver: cloud moved-back w1\n"},
      {cloud, "Bring back from Di duver: cloud bring-back shop\n"},
      {moving, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto page = pageOf(c.entry);
    if (c.action) {
      EXPECT_NE(page.find(*c.action), std::string::npos) << *c.action << "\n" << page;
    } else {
      EXPECT_EQ(page.find("Di duver: cloud"), std::string::npos) << page;
    }
  }

  // Opens the local agent's page again, because `shown` still holds the page of the loop's last
  // case.
  pageOf(local);
  auto kind = std::ranges::find(shown, VornApp::Line::Look::kind, &VornApp::Line::look);
  // An ASSERT, not an EXPECT: the lines below dereference the iterator, which mustn't happen at
  // the end of the range.
  ASSERT_NE(kind, shown.end());
  EXPECT_EQ(kind->text, "● Codex");
  EXPECT_EQ(kind->dot, VornKit::AgentKind::init("codex").dot());
  EXPECT_NE(kind->dot, VornKit::AgentKind::init("claude").dot()) << "each kind has its own colour";
}

// Covers a sent text, missing words, an agent that runs elsewhere and a refusal by the service.
TEST_F(VornAppAgents, TypingIntoAnAgentSendsTheWordsOrSaysWhyNot) {
  Json elsewhere = entry("e1");
  elsewhere["origin"] = "elsewhere";
  list(Json::array({entry("w1"), elsewhere}));
  service.answer("agent.type", Json::object());
  expectSaid({
      {"type w1 run the tests", "Typed into w1.\n"},
      {"type w1", "“type” takes <agent> <words>.\n"},
      {"type e1 hello",
       "Vorn shows this agent but doesn't type into it: it runs outside Vorn. Answer it where you started it.\n"},
  });
  // Only one call was made: the line without words and the agent outside Vorn were both answered
  // without asking the service.
  EXPECT_EQ(service.calls("agent.type"), (std::vector<Json>{{{"target", "w1"}, {"text", "run the tests"}}}));
  service.refuse("agent.type", "no_such_agent", "No agent by that name.");
  type("type w1 again");
  // rfind with position 0 matches only at the very start, so this tests the prefix and leaves the
  // rest of the wording open.
  EXPECT_EQ(heard().rfind("Not typed: ", 0), 0u);
}

TEST_F(VornAppAgents, AgentsAreSetUpMovedInAndTheirHookSwitched) {
  Json elsewhere = entry("e1");
  elsewhere["origin"] = "elsewhere";
  Json vibe = elsewhere;
  // The copy gets a new target and pane id together, so nothing in it still points to e1.
  vibe["target"] = vibe["pane_id"] = "v1";
  vibe["kind"] = "vibe";
  list(Json::array({entry("w1"), elsewhere, vibe}));
  service.answer("agents.install",
                 {{"kind", "codex"}, {"name", "Codex"}, {"step", "installing"}, {"command", "npm i -g codex"}});
  service.answer("hooks.install", {{"installed", true}, {"path", "/h/.claude/settings.json"}});
  service.answer("agent.move", Json::object());
  // w1 already runs inside and v1 is of a kind that doesn't move, so only e1 gets through. Its
  // expected line is empty because the move is reported through `announced`, checked last.
  expectSaid({
      {"install codex", "Codex: Installing with OpenAI’s installer\n"},
      {"install", "“install” takes <claude|codex|vibe|opencode|grok>.\n"},
      {"hook on", "Claude Code's permission hook is installed (/h/.claude/settings.json).\n"},
      {"hook maybe", "“hook” takes one of on, off, not “maybe”.\n"},
      {"movein w1", "w1 already runs in Vorn.\n"},
      {"movein v1", "Only Claude Code and Codex agents move into Vorn; v1 stays where it runs.\n"},
      {"movein e1", ""},
  });
  EXPECT_EQ(service.calls("agents.install"), (std::vector<Json>{{{"kind", "codex"}}}));
  // The single call, for e1, proves that the other two moves were refused before reaching the
  // service.
  EXPECT_EQ(service.calls("agent.move"), (std::vector<Json>{{{"target", "e1"}}}));
  EXPECT_EQ(announced.back(), "Moving e1 into Vorn");
}

TEST_F(VornAppAgents, AnAgentWaitingForAReplyIsToldOnceAndItsPageSaysWhere) {
  // Kept in a local for the length of the test, so the watch is in place before the first list
  // comes and still there for the last.
  auto watching = VornApp::watchReplies(*model);
  Json waits = entry("e1");
  waits["origin"] = "elsewhere";
  waits["app"] = "iTerm";
  waits["waiting_reply"] = {{"question", "Which branch?"}, {"choices", {"main", "dev"}}, {"from", "words"}};
  // The first list doesn't have e1, the second brings it in waiting, and the third repeats the
  // second unchanged. Only the change in the middle may be said, hence the single line below.
  list(Json::array({entry("w1")}));
  list(Json::array({entry("w1"), waits}));
  list(Json::array({entry("w1"), waits}));
  EXPECT_EQ(heard(), "e1 is waiting for your reply\n");
  service.answer("agent.chat", {{"available", false}, {"reason", "conversations aren't read here"}});
  type("agent e1");
  const auto page = heard();
  // The page names the app the agent runs in twice: as its place, and as where to answer, since
  // Vorn can't type into it.
  for (const char* line : {"in iTerm\n", "Waiting for your reply\n", "Which branch? · main · dev\n",
                           "Answer it in iTerm: Vorn shows the question but doesn't type into it.\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
}

// Claude Code and Codex on the search path, first: each says its version.
class AgentsOnThePath {
 public:
  // The programs are small shell scripts in a temporary folder put ahead of the old search path,
  // so they are found before any real ones on the machine. An unset PATH is saved as empty.
  AgentsOnThePath() : before_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    for (auto [program, version] :
         {std::pair{"claude", "2.1.0 (Claude Code)"}, std::pair{"codex", "codex-cli 0.9.1"}}) {
      const auto path = folder_.path() + "/" + program;
      // The unnamed stream closes at the end of this statement, so the script is complete on disk
      // before it is made executable.
      std::ofstream(path) << "#!/bin/sh\necho '" << version << "'\n";
      std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    ::setenv("PATH", (folder_.path() + ":" + before_).c_str(), 1);
  }
  // The body runs before the members are destroyed, so the old search path is back before the
  // temporary folder goes.
  ~AgentsOnThePath() { ::setenv("PATH", before_.c_str(), 1); }

 private:
  VornSharedTest::TempFolder folder_;
  std::string before_;
};

TEST_F(VornAppAgents, TheSetUpSaysHowSoonAnAgentWasReadyAndWhatTheSearchPathHolds) {
  // Must come before the first command, and lasts to the end of the test, so every look at the
  // search path finds both programs.
  AgentsOnThePath onPath;
  service.answer("agents.setup",
                 {{"agents",
                   {{{"kind", "claude"}, {"name", "Claude Code"}, {"step", "ready"}, {"command", "c"}},
                    {{"kind", "codex"}, {"name", "Codex"}, {"step", "missing"}, {"command", "npm i -g codex"}}}}});
  service.answer("providers.status", {{"providers", {{{"kind", "claude"}, {"name", "Claude Code"}}}}});
  // Moves 150 seconds on before the first look at the set-up, which the page then tells as 2 whole
  // minutes.
  wait(150);
  type("setup");
  auto said = heard();
  EXPECT_TRUE(said.starts_with("Looking at the agents' programs…\n")) << "it takes seconds: " << said;
  EXPECT_TRUE(
      said.ends_with("\nReady for a task: task <folder> <words> starts one.\nReady 2 min after the app started.\n"))
      << said;
  type("providers");
  said = heard();
  // The service's answer names Claude Code alone, so Codex can only have come from the search path
  // itself.
  EXPECT_TRUE(said.ends_with("\nFound Claude Code and Codex on the search path.\n")) << said;

  // Until an agent is ready, the set-up says nothing of the time.
  service.answer(
      "agents.setup",
      {{"agents", {{{"kind", "claude"}, {"name", "Claude Code"}, {"step", "signed_out"}, {"command", "c"}}}}});
  type("setup");
  EXPECT_EQ(heard().find("after the app started"), std::string::npos);
}

}  // namespace
}  // namespace VornKitTest
