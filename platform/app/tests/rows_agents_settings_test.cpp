// The inbox rows', agents', settings' and diagnostics' commands over a
// scripted service: what each sends, what it says back, and the line
// naming each mistake.
#include "agents.h"
#include "app_world.h"
#include "road_world.h"

#include "vornkit/agents/agent_kind.h"
#include "vornshared/words/app_language.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace VornKitTest {
namespace {

// Runs typed commands for rows, agent pages, settings, quitting, language and diagnostics against
// a scripted service. A test sets the service's answers first, since a command acts on them, then
// publishes entries where it needs rows, types, and compares the words said with the calls
// recorded. Input the app can judge by itself is refused with a line of its own and sends nothing,
// while a refusal by the service is reported after the call. Recorded calls and listed rows
// persist through a test, so the order of its steps matters.
class VornAppReach : public ::testing::Test, public AppWorld {
 protected:
  std::vector<std::string> rowTargets() {
    std::vector<std::string> out;
    for (const auto& row : port.rows()) out.push_back(row.target);
    return out;
  }
};

// Both fields are set because a finished row stays listed until it is read: clear w2 marks it read
// at the service and the row goes.
Json finished(const std::string& pane) {
  Json e = entry(pane, "done");
  e["unread"] = true;
  return e;
}

TEST_F(VornAppReach, ClearTakesOnlyFinishedRowsOffTheList) {
  list(Json::array({entry("w1", "working"), finished("w2"), finished("w3")}));
  expectSaid({
      {"clear", "No row is selected: name the agent.\n"},
      {"clear w1", "w1 isn't finished: only a finished row clears.\n"},
      {"clear nobody", "No agent “nobody” is listed.\n"},
  });
  // Checked before any successful clear, so a refused command that still dropped a row would show
  // here.
  EXPECT_EQ(rowTargets(), (std::vector<std::string>{"w1", "w2", "w3"}));
  expectSaid({{"clear w2", "Cleared w2 from view.\n"}});
  EXPECT_EQ(rowTargets(), (std::vector<std::string>{"w1", "w3"}));
  // The exact comparison also proves that the refused clears for w1 and nobody sent no call.
  EXPECT_EQ(service.calls("agent.mark_read"), (std::vector<Json>{{{"target", "w2"}}}));
  // Here "done" stands for all finished rows instead of an agent's name. Only w3 is left to take,
  // and typing it again finds none.
  expectSaid({{"clear done", "Cleared 1 finished row from view.\n"}});
  EXPECT_EQ(rowTargets(), std::vector<std::string>{"w1"});
  expectSaid({{"clear done", "No row is finished.\n"}});
}

// The offer sits beside the question in the entry, so a test can make the question unsure or move
// the agent elsewhere while can_allow stays in place.
Json allowable(const std::string& pane) {
  Json e = asking(pane);
  e["can_allow"] = {{"what", "command"}, {"words", "cargo test"}};
  return e;
}

TEST_F(VornAppReach, AllowHoldsAStandingAllowanceOrSaysWhyNone) {
  // An agent running outside Vorn: the app name is needed for the reply, which sends the person to
  // Terminal.
  Json elsewhere = allowable("e1");
  elsewhere["origin"] = "elsewhere";
  elsewhere["app"] = "Terminal";
  Json unsure = allowable("u1");
  // The offer is still there, but a question not read for certain must not gain a standing yes.
  unsure["question"]["confidence"] = "unsure";
  Json risky = asking("r1");
  risky["question"]["command"] = "rm -rf build";
  risky["question"]["risk"] = {{"level", "risky"}, {"reason", "Deletes folders"}, {"source", "rules"}};
  Json promptOnly = asking("p1");
  promptOnly["question"]["prompt"] = "Do you want to proceed?";
  // The words of the offer equal the prompt, so an allowance would rest on a sentence that many
  // different requests could share.
  promptOnly["can_allow"] = {{"what", "tool"}, {"words", "Do you want to proceed?"}};
  list(Json::array({allowable("w1"), elsewhere, unsure, entry("idle1"), risky, promptOnly}));
  expectSaid({
      {"allow r1", "r1 asks for something risky (Deletes folders): answer it yourself each time.\n"},
      {"allow p1", "p1's question doesn't say what it would do, so there is nothing to allow: answer it yourself.\n"},
      {"allow e1", "Vorn can see it but can't answer it: answer it in Terminal.\n"},
      {"allow u1", "u1's question isn't read for certain: answer it yourself.\n"},
      {"allow idle1", "idle1 isn't asking anything now.\n"},
      {"allow w1", "Allow for this session: cargo test. Vorn says yes to this same command until this agent stops\n"},
  });
  // The reply to allow w1 comes at once, but the call is checked only after this wait.
  wait(6);
  ASSERT_EQ(service.calls("allow.add").size(), 1u);
  EXPECT_EQ(service.calls("allow.add")[0].value("target", ""), "w1");
}

// An allowance the service won't hold to (one a question knows by its
// prompt alone, asked by an app that let it through) is refused there, and
// its words stand on the row, where the person looks.
TEST_F(VornAppReach, AnAllowanceTheServiceRefusesSaysWhyOnItsRow) {
  list(Json::array({allowable("w1")}));
  const std::string why =
      "This question doesn't say what it would do, so there's nothing to allow. Answer it yourself.";
  // The refusal must be scripted before the allowance is asked for, as the model gets this answer
  // when its call goes out.
  service.refuse("allow.add", "prompt_only", why);
  port.select(port.rows().front());
  model->inboxModel().allowForSession(port.rows().front());
  wait(6);
  ASSERT_EQ(service.calls("allow.add").size(), 1u);
  EXPECT_EQ(port.refusal(port.rows().front()), why);
  // The refusal is held for one row only; together with the check above, it is the one for w1.
  EXPECT_EQ(model->inboxModel().refusals.get().size(), 1u);
}

TEST_F(VornAppReach, ReadsGoTogetherAndTheNoticeCountsThoseAnswered) {
  // Scripted whole instead of through list, because the reply needs a reads group beside the
  // entries. Each read names its question as well as its agent, and both go back in the request.
  service.answer("inbox.list", {{"entries", Json::array({asking("w1", "q1"), asking("w2", "q2")})},
                                {"waiting", 2},
                                {"reads",
                                 {{{"target", "w1"}, {"question", "q1"}, {"key", 1}, {"command", "ls"}},
                                  {{"target", "w2"}, {"question", "q2"}, {"key", 1}, {"command", "cat a"}}}}});
  poll();
  service.answer("inbox.allow_reads", {{"sent", {"w1"}}});
  expectSaid({{"reads", "2 agents are waiting on reads. Reads: w1: ls · w2: cat a\nAllow all 2 reads\n"}});
  wait(6);
  EXPECT_EQ(service.calls("inbox.allow_reads"),
            (std::vector<Json>{
                {{"questions", {{{"target", "w1"}, {"question", "q1"}}, {{"target", "w2"}, {"question", "q2"}}}}}}));
  // Worked out from the reply: 2 questions asked less the 1 in "sent" leaves one that still waits
  // for the person.
  EXPECT_EQ(model->inboxModel().notice.get(), "Allowed 1 of 2 reads. The others changed and wait for you.");

  list(Json::array({asking("w1", "q1")}));
  expectSaid({{"reads", "Fewer than two agents wait on a read: answer each with its digit.\n"}});
}

TEST_F(VornAppReach, AllowancesAreListedAndTakenBackByNumber) {
  Json e = asking("w1");
  // a1 and a2 differ in kind and in use, so the page must word a command and a file, and a used
  // and an unused allowance.
  e["allowances"] = {{{"id", "a1"}, {"what", "command"}, {"words", "cargo test"}, {"used", 1}, {"since", 0}},
                     {{"id", "a2"}, {"what", "file"}, {"words", "src/main.rs"}, {"used", 0}, {"since", 0}}};
  list(Json::array({e, entry("w2")}));
  service.answer("allow.revoke", Json::object());
  expectSaid({
      {"allowances w1",
       "Allowed for this session · w1\n  1. cargo test · Allowed without asking once\n  2. src/main.rs · Not asked "
       "again yet\nVorn answers yes to these requests again until this agent stops. Never to anything Risky.\n"
       "takeback w1 <number>: Take back\n"},
      {"allowances w2", "w2 has no allowance for this session.\n"},
      {"takeback w1", "Which allowance? takeback w1 <1 to 2>: allowances w1 lists them.\n"},
      {"takeback w1 2", "Take back src/main.rs…\n"},
  });
  // The list is numbered from 1, so "2" must pick the second entry. The bare "takeback w1" only
  // asks which one and adds no call.
  EXPECT_EQ(service.calls("allow.revoke"), (std::vector<Json>{{{"id", "a2"}}}));
  EXPECT_EQ(model->inboxModel().notice.get(), "Taken back: src/main.rs. Vorn will ask you again.");
}

TEST_F(VornAppReach, AnAgentsPageLaysOutItsConversationOrItsScreen) {
  list(Json::array({entry("w1", "working")}));
  // The agent's text holds a heading, a list and a fenced block on purpose: the page drops the ##
  // and the fences, turns "- the fix" into a bullet and indents the code by four spaces.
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
  // Each expected piece ends in a newline, so leftover text after it on the same line would fail
  // the match.
  for (const char* line : {"You: fix the build\n", "  · Ran a command\n", "Done\n", "It builds:\n", "  • the fix\n",
                           "    cargo build\n", "esc back\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
  EXPECT_EQ(service.calls("agent.chat"), (std::vector<Json>{{{"target", "w1"}}}));

  // When no conversation is available, the page gives the service's reason in its place.
  service.answer("agent.chat", {{"available", false}, {"reason", "conversations aren't read here"}});
  type("agent w1");
  EXPECT_NE(heard().find("conversations aren't read here\n"), std::string::npos);

  // The screen text carries colour and bold sequences and a carriage return; the page must show
  // the bare words, with each row ending in a plain newline.
  service.answer("inbox.screen", {{"text", "\x1b[1mcargo\x1b[0m build\r\n\x1b[31merror\x1b[0m: none\n"}});
  type("screen w1");
  const auto screen = heard();
  EXPECT_NE(screen.find("\ncargo build\nerror: none\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("T chat"), std::string::npos) << screen;
}

// An agent's page names its kind in the kind's dot colour and offers the
// cloud action that fits where it runs and how it is marked.
TEST_F(VornAppReach, AnAgentsPageShowsItsKindsDotAndItsCloudAction) {
  service.answer("agent.chat", {{"available", true}, {"messages", Json::array()}});
  std::vector<VornApp::Line> shown;
  // Takes the page as structured lines instead of printed text, because the look and dot colour of
  // a line can't be seen in a string.
  VornApp::pageTo([&](const std::vector<VornApp::Line>& lines) { shown = lines; });
  // Publishes the entry as the only row, opens its page and joins the lines into text. The old
  // lines are cleared first, so a page that failed to open can't pass on the one before.
  auto pageOf = [&](Json e) {
    list(Json::array({e}));
    shown.clear();
    type("agent " + e["target"].get<std::string>());
    std::string text;
    for (const auto& line : shown) text += line.text + "\n";
    return text;
  };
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
  moving["mark"] = {{"mark_id", "m1"}, {"state", "moving"}};
  // The mark decides first for a local agent: none offers sending its folder, ready offers the
  // move, moved offers the way back. A cloud agent is brought back by its project, not by its
  // target. While a move is under way nothing is offered, shown by an empty action.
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
      // The searched words are common to the four offers above, so none of them can slip through.
      EXPECT_EQ(page.find("Di duver: cloud"), std::string::npos) << page;
    }
  }

  // The loop ended on the moving entry, so the page is opened again to fill the captured lines for
  // the checks below.
  pageOf(local);
  // Searches by each line's look, not its text, to find the line that names the kind.
  auto kind = std::ranges::find(shown, VornApp::Line::Look::kind, &VornApp::Line::look);
  ASSERT_NE(kind, shown.end());
  EXPECT_EQ(kind->text, "● Codex");
  EXPECT_EQ(kind->dot, VornKit::AgentKind::init("codex").dot());
  EXPECT_NE(kind->dot, VornKit::AgentKind::init("claude").dot()) << "each kind has its own colour";
}

TEST_F(VornAppReach, TypingIntoAnAgentSendsTheWordsOrSaysWhyNot) {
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
  // Only the first command may reach the service: the one without words and the one for an outside
  // agent stop in the app. The check comes before the refused attempt below, which makes a call of
  // its own.
  EXPECT_EQ(service.calls("agent.type"), (std::vector<Json>{{{"target", "w1"}, {"text", "run the tests"}}}));
  service.refuse("agent.type", "no_such_agent", "No agent by that name.");
  type("type w1 again");
  // A result of 0 means the reply starts with these words; what follows them is left open.
  EXPECT_EQ(heard().rfind("Not typed: ", 0), 0u);
}

TEST_F(VornAppReach, AgentsAreSetUpMovedInAndTheirHookSwitched) {
  Json elsewhere = entry("e1");
  elsewhere["origin"] = "elsewhere";
  Json vibe = elsewhere;
  // Copied from e1, so both names must change or the two entries would share an identity.
  vibe["target"] = vibe["pane_id"] = "v1";
  vibe["kind"] = "vibe";
  list(Json::array({entry("w1"), elsewhere, vibe}));
  service.answer("agents.install",
                 {{"kind", "codex"}, {"name", "Codex"}, {"step", "installing"}, {"command", "npm i -g codex"}});
  service.answer("hooks.install", {{"installed", true}, {"path", "/h/.claude/settings.json"}});
  service.answer("agent.move", Json::object());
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
  // The inside agent w1 and the unsupported kind v1 are turned away in the app, so e1 is the one
  // move sent.
  EXPECT_EQ(service.calls("agent.move"), (std::vector<Json>{{{"target", "e1"}}}));
  EXPECT_EQ(announced.back(), "Moving e1 into Vorn");
}

TEST_F(VornAppReach, AnAgentWaitingForAReplyIsToldOnceAndItsPageSaysWhere) {
  // Watching starts before the first list, so the wait that appears in the second is seen as new.
  // The third list repeats it unchanged and must add no second line.
  auto watching = VornApp::watchReplies(*model);
  Json waits = entry("e1");
  waits["origin"] = "elsewhere";
  waits["app"] = "iTerm";
  // The choices follow the question on the page, joined by dots: "Which branch? · main · dev".
  waits["waiting_reply"] = {{"question", "Which branch?"}, {"choices", {"main", "dev"}}, {"from", "words"}};
  list(Json::array({entry("w1")}));
  list(Json::array({entry("w1"), waits}));
  list(Json::array({entry("w1"), waits}));
  EXPECT_EQ(heard(), "e1 is waiting for your reply\n");
  service.answer("agent.chat", {{"available", false}, {"reason", "conversations aren't read here"}});
  type("agent e1");
  const auto page = heard();
  for (const char* line : {"in iTerm\n", "Waiting for your reply\n", "Which branch? · main · dev\n",
                           "Answer it in iTerm: Vorn shows the question but doesn't type into it.\n"})
    EXPECT_NE(page.find(line), std::string::npos) << line << "\n" << page;
}

// Leaves out several settings, such as explain and talk_rate, so tests can see what the app shows
// when the service doesn't give them.
Json settingsReply() {
  return {{"threshold_secs", 60},     {"never_send_to_model", true}, {"provider_key_set", false}, {"model", "m1"},
          {"model_is_default", true}, {"models", {"m1", "m2"}},      {"configured", true},        {"talk_turns", 4}};
}

TEST_F(VornAppReach, ASettingChangesAloneAndTheRestStayAsTheServiceHasThem) {
  service.answer("settings.get", settingsReply());
  service.answer("settings.set", settingsReply());
  // Each change is built on what the service last gave, not on what was typed before. The scripted
  // reply always says 60, so the null sent here is 60 again in the next request.
  type("set threshold never");
  type("set explain on");
  type("set talk-rate 3");
  auto sent = service.calls("settings.set");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], (Json{{"threshold_secs", nullptr}, {"never_send_to_model", true}}));
  EXPECT_EQ(sent[1], (Json{{"threshold_secs", 60}, {"never_send_to_model", true}, {"explain", true}}));
  EXPECT_EQ(sent[2].value("talk_rate", 0), 3);
  // Only the rate was typed, but the request carries the number of turns from the service with it,
  // so saving one talk limit doesn't lose the other.
  EXPECT_EQ(sent[2].value("talk_turns", 0), 4);
  // The page shows the 60 seconds of the service's reply even though never was typed, so it
  // displays what was saved rather than what was asked.
  EXPECT_NE(heard().find("  threshold             60 s\n"), std::string::npos);
  expectSaid({{"set explain maybe", "“maybe” doesn't fit explain: it takes on or off.\n"}});
  service.refuse("settings.set", "unknown_model", "Unknown model. Pick one from the list.");
  type("set model m9");
  EXPECT_NE(heard().find("Not saved: "), std::string::npos);
}

TEST_F(VornAppReach, EachSettingSaysWhatFitsItAndTheKeyIsNotShownAsUnset) {
  Json unsaved = settingsReply();
  // Marks the values as defaults that were never stored, which adds the line saying so to the
  // page.
  unsaved["configured"] = false;
  service.answer("settings.get", unsaved);
  service.answer("settings.set", settingsReply());
  type("settings");
  const auto page = heard();
  for (const std::string& line :
       {fmt::format("  {:<22}{}\n", "key", "not shown: set key <key> stores one"),
        std::string("These are the defaults, as no settings are saved yet: set <name> <value> saves them.\n")})
    EXPECT_NE(page.find(line), std::string::npos) << line << page;
  expectSaid({
      {"set talk-turns 0", "“0” doesn't fit talk-turns: it takes a number from 1 to 50.\n"},
      {"set talk-turns 51", "“51” doesn't fit talk-turns: it takes a number from 1 to 50.\n"},
      {"set talk-rate 101", "“101” doesn't fit talk-rate: it takes a number from 1 to 100.\n"},
      {"set threshold soon", "“soon” doesn't fit threshold: it takes a number of seconds, or never.\n"},
      {"set talk-level sometimes",
       "“sometimes” doesn't fit talk-level: it takes ask_every_time, questions_freely or everything_freely.\n"},
      {"set key", "set key takes a provider key, or none to remove the stored one.\n"},
      {"set bogus 1",
       "Set what? set <name> <value>, one of threshold, never-send, key, model, suggest, start-without-asking, "
       "keep-ready, explain, talk, talk-level, talk-turns, talk-rate.\n"},
  });
  EXPECT_TRUE(service.calls("settings.set").empty()) << "a value that doesn't fit is never sent";
  type("set talk-turns 50");
  type("set key none");
  const auto sent = service.calls("settings.set");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].value("talk_turns", 0), 50);
  EXPECT_EQ(sent[1].value("provider_key", "?"), "") << "none removes the stored key";
}

// One table of settings: `settings` lists each with its value, `help set`
// names each with what it decides and takes, `set` alone names them all.
TEST_F(VornAppReach, EverySettingIsListedNamedAndSetFromOneTable) {
  service.answer("settings.get", settingsReply());
  type("settings");
  const auto page = heard();
  type("help set");
  const auto help = heard();
  type("set");
  const auto names = heard();
  // Values the reply doesn't give are the app's own defaults: suggest and explain are off,
  // keep-ready and talk are on, and talk-rate is 10.
  const std::pair<std::string, std::string> settings[] = {
      {"threshold", "60 s"},
      {"never-send", "on"},
      {"key", "not shown: set key <key> stores one"},
      {"model", "m1 (the default) · of m1, m2"},
      {"suggest", "off"},
      {"start-without-asking", "off"},
      {"keep-ready", "on"},
      {"explain", "off"},
      {"talk", "on"},
      {"talk-level", "questions_freely · "},
      {"talk-turns", "4"},
      {"talk-rate", "10"},
  };
  for (const auto& [name, value] : settings) {
    // The newline before and the padding after fix the whole name, so "talk" can't be found inside
    // "talk-level".
    EXPECT_NE(page.find(fmt::format("\n  {:<22}{}", name, value)), std::string::npos) << name << "\n" << page;
    EXPECT_NE(help.find(fmt::format("\n  set {} <value>", name)), std::string::npos) << name << "\n" << help;
    // The names stand in one sentence, parted by commas, and the last ends with a full stop. The
    // space and the mark around a name keep "talk" from matching a longer one.
    EXPECT_NE(names.find(" " + name + (name == "talk-rate" ? "." : ",")), std::string::npos) << name << "\n" << names;
  }
  EXPECT_NE(
      help.find("  set talk-turns <value>        turns of one agent thread before it pauses: a number from 1 to 50\n"),
      std::string::npos)
      << help;
}

TEST_F(VornAppReach, TheQuitChoiceAndTheLanguageAreKept) {
  service.answer("quit.remember", Json::object());
  expectSaid({
      {"onquit stop", "On quit: stop.\n"},
      {"onquit later", "“onquit” takes one of ask, keep, stop, not “later”.\n"},
      {"language system", "The app follows the system's language from its next start.\n"},
      {"language fr", "The app speaks Français from its next start.\n"},
      {"language xx", "“language” takes one of system, fr, en, not “xx”.\n"},
      {"q later", "q quits; q keep or q stop answers the quit question, with “always” after it for every quit.\n"},
  });
  // The refused "later" must not reach the service, so the list holds the one valid choice.
  EXPECT_EQ(service.calls("quit.remember"), (std::vector<Json>{{{"on_quit", "stop"}}}));
  // Three languages were typed in turn: fr replaced system, and the unknown xx must leave French
  // in place.
  EXPECT_EQ(VornShared::AppLanguage::chosen(model->defaults(), model->defaults().domain()),
            VornShared::AppLanguage::french);
  // A service this app didn't start: quitting asks nothing and keeps the choice given.
  EXPECT_TRUE(type("q keep"));
  EXPECT_EQ(commands.quitChoice, VornShared::OnQuit::keep);
}

TEST_F(VornAppReach, TheDiagnosticsReportIsShownOrWrittenToAFile) {
  // The report asks for the agents' setup, and an empty list is enough here, as the checks look at
  // the title and the file.
  service.answer("agents.setup", {{"agents", Json::array()}});
  type("diagnostics");
  EXPECT_EQ(heard().rfind("Vorn diagnostics\n", 0), 0u);
  const auto file = folder.path() + "/report.txt";
  expectSaid({{"diagnostics " + file,
               "The diagnostics report is in " + file + ": names and paths are left out, ready to paste.\n"}});
  std::ifstream written(file);
  std::string first;
  std::getline(written, first);
  EXPECT_EQ(first, "Vorn diagnostics");
}

}  // namespace
}  // namespace VornKitTest
