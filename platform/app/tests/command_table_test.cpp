// The command table as a person meets it: every command is found by its
// name and listed once under its feature, "help" says what one takes, each
// mistake in what a row takes gets that kind's one line, an agent is named
// the same way by every command, and Tab offers command names first and
// listed agents' names after them.
#include "app_world.h"
#include "lines.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <ranges>
#include <set>

namespace VornKitTest {
namespace {

TEST(VornAppCommandTable, EveryCommandHasOneNameAndIsListedUnderItsFeature) {
  std::set<std::string_view> names;
  const auto listed = VornApp::commandHelp();
  for (const auto& group : VornApp::commandTable()) {
    EXPECT_FALSE(group.commands.empty()) << group.name;
    EXPECT_NE(std::ranges::find(listed, std::string(group.name)), listed.end()) << group.name;
    for (const auto& command : group.commands) {
      EXPECT_TRUE(names.insert(command.name).second) << "twice: " << command.name;
      // Its actions are listed under it, from the same rows that run them.
      auto under = std::ranges::find(listed, "  " + VornApp::helpLine(command));
      for (const auto& line : VornApp::actionLines(command.name, command.actions)) {
        EXPECT_TRUE(line.starts_with(std::string(command.name) + " ")) << line;
        EXPECT_NE(std::find(under, listed.end(), "    " + line), listed.end()) << line;
      }
      EXPECT_FALSE(command.help.empty()) << command.name;
      EXPECT_EQ(VornApp::findCommand(command.name), &command);
      EXPECT_NE(std::ranges::find(listed, "  " + VornApp::helpLine(command)), listed.end()) << command.name;
    }
  }
  EXPECT_EQ(VornApp::findCommand("bogus"), nullptr);
}

class VornAppCommands : public ::testing::Test, public AppWorld {};

TEST_F(VornAppCommands, HelpSaysWhatACommandTakes) {
  struct Case {
    std::string typed;
    std::string said;
  } cases[] = {
      {"help tasks", "tasks                 list the tasks\n"},
      {"help :tasks", "tasks                 list the tasks\n"},
      {"help", "help <command> says what it takes, help <key> what it does; ? lists them all.\n"},
      {"help bogus", "No command or key “bogus”: ? lists them.\n"},
      // A key is named as "?" shows it, and as it is pressed.
      {"help A", "A: allow this session (:allow)\n"},
      {"help x", "x: clear the selected row from view, once it is finished (:clear)\n"},
      {"help ?", "?: this list of the keys and the commands\n"},
      {"help 5", "1 … 9: answer the selected row with that choice (held for the undo window)\n"},
      {"help esc", "Esc or u: take the newest held answer back (Esc too with a listing open) (:u)\n"},
      {"help Shift-Tab", "Tab, Shift-Tab: the next or the previous tab\n"},
      {"help ↑", "↑ ↓ or k j: select a row (it stays on its agent when rows move)\n"},
      // A command before the key of the same name; a key's case counts.
      {"help n", "n                     send the held answers now\n"},
      {"help a", "No command or key “a”: ? lists them.\n"},
      {"help or", "No command or key “or”: ? lists them.\n"},
      {"bogus", "No command “bogus”: ? lists them.\n"},
      {"q now", "q quits; q keep or q stop answers the quit question, with “always” after it for every quit.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(type(c.typed)) << c.typed;
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  // A command's actions come under its line, from the rows that run them.
  type("help run");
  const std::string lines = heard();
  EXPECT_TRUE(
      lines.starts_with("run <run> <action>    act on a run\n"
                        "  run <run> retry <part>        start a failed part again\n"
                        "  run <run> anyway <part>       start"))
      << lines;
  EXPECT_TRUE(type("q"));
  EXPECT_TRUE(heard().empty());
}

// The mistakes a row's arguments allow, each with the one line it gets.
std::vector<AppWorld::Said> mistakes(std::string_view name, std::string_view arguments) {
  const std::string typed(name);
  const std::string takes = fmt::format("“{}” takes {}.\n", name, arguments);
  if (arguments.empty()) return {{typed + " extra", fmt::format("“{}” takes nothing after it.\n", name)}};
  const bool first = arguments.starts_with("<agent> ") || arguments.starts_with("<row|agent> ");
  if (first || arguments == "[row|agent]" || arguments == "<agent>" || arguments == "[<agent>]" ||
      arguments == "<row|agent>") {
    const std::string after = first ? " words" : "";
    std::vector<AppWorld::Said> out{{typed + " 9" + after, "No row 9: the rows are 1 to 2.\n"},
                                    {typed + " nobody" + after, "No agent “nobody” is listed.\n"}};
    if (arguments.starts_with("<")) out.push_back({typed, takes});
    return out;
  }
  // No task is listed here, and no folder of that name is there.
  if (arguments == "<task>" || arguments.starts_with("<task> "))
    return {{typed + " 9", "No task “9”: `tasks` lists them by number and id.\n"}, {typed, takes}};
  if (arguments == "<folder>" || arguments.starts_with("<folder> "))
    return {{typed + " /nowhere", "There's no folder /nowhere.\n"}, {typed, takes}};
  if (arguments.find_first_of(" <") == std::string_view::npos && arguments.find('|') != std::string_view::npos) {
    std::string inner(arguments.substr(1, arguments.size() - 2)), all;
    for (auto choice : std::views::split(inner, '|'))
      all += (all.empty() ? "" : ", ") + std::string(choice.begin(), choice.end());
    std::string one = inner.substr(0, inner.find('|'));
    return {{typed + " zzz", fmt::format("“{}” takes one of {}, not “zzz”.\n", name, all)},
            {typed + " " + one + " extra", takes}};
  }
  return {};
}

TEST_F(VornAppCommands, EveryMistakeInWhatARowTakesGetsItsOneLineAndChangesNothing) {
  list(Json::array({entry("w1", "working"), entry("w2", "working")}));
  for (const auto& row : port.rows()) commands.numbered.push_back(row.id());
  heard();
  // Each row and each action of one, but those of something named first.
  std::vector<std::pair<std::string, std::string_view>> rows;
  for (const auto& group : VornApp::commandTable())
    for (const auto& command : group.commands) {
      rows.emplace_back(command.name, command.arguments);
      for (const auto& action : command.actions)
        if (!action.name.starts_with("<"))
          rows.emplace_back(fmt::format("{} {}", command.name, action.name), action.arguments);
    }
  std::map<std::string, int> kinds;
  for (const auto& [name, arguments] : rows)
    for (const auto& mistake : mistakes(name, arguments)) {
      const auto asked = service.methods().size();
      const auto scope = window.scope;
      type(mistake.typed);
      EXPECT_EQ(heard(), mistake.said) << mistake.typed;
      EXPECT_EQ(service.methods().size(), asked) << mistake.typed << " asked the service";
      EXPECT_EQ(window.scope, scope) << mistake.typed;
      EXPECT_FALSE(commands.paging) << mistake.typed;
      const auto& said = mistake.said;
      ++kinds[said.starts_with("No row")                       ? "row"
              : said.starts_with("No agent")                   ? "agent"
              : said.starts_with("No task")                    ? "task"
              : said.starts_with("There's no folder")          ? "folder"
              : said.find("takes one of") != std::string::npos ? "word"
                                                               : "count"];
    }
  // Each kind of mistake was made, by several rows.
  for (const char* kind : {"row", "agent", "task", "word", "count"}) EXPECT_GT(kinds[kind], 3) << kind;
  EXPECT_GT(kinds["folder"], 1);
}

TEST_F(VornAppCommands, WhereRowsAreNumberedARowIsAnsweredByItsNumberOrItsAgent) {
  list(Json::array({entry("w1", "working"), entry("w2", "working")}));
  for (const auto& row : port.rows()) commands.numbered.push_back(row.id());
  type("2 1");
  const auto byNumber = heard();
  EXPECT_NE(byNumber.find("w2"), std::string::npos) << byNumber;
  for (const char* named : {"w2 1", "W2 1"}) {
    type(named);
    EXPECT_EQ(heard(), byNumber) << named;
  }
  expectSaid({
      {"w2", "Give the key of a choice after the row: w2 <key>.\n"},
      {"2", "Give the key of a choice after the row: 2 <key>.\n"},
      {"w9 1", "No command “w9”: ? lists them.\n"},
      // A long mistake is echoed cut, on one line.
      {std::string(10000, 'x'), "No command “" + std::string(57, 'x') + "…”: ? lists them.\n"},
  });
}

TEST(VornAppLines, TheHeldAnswersWordsNameTheTypedUndo) {
  EXPECT_EQ(VornApp::withTypedUndo("Sending 1, Yes to w1. Press Escape to undo."),
            "Sending 1, Yes to w1. Type u to undo.");
  EXPECT_EQ(VornApp::withTypedUndo("Sending 1, Yes to w1 · Esc to undo · 1 more held"),
            "Sending 1, Yes to w1 · u to undo · 1 more held");
  EXPECT_EQ(VornApp::withTypedUndo("Answer sent to w1"), "Answer sent to w1");
}

TEST_F(VornAppCommands, EveryCommandNamesAnAgentByItsRowNumberNameOrTarget) {
  list(Json::array({entry("w1", "working"), entry("w2", "working")}));
  for (const auto& row : port.rows()) commands.numbered.push_back(row.id());
  service.answer("cloud.mark", Json::object());
  for (const char* named : {"2", "w2", "W2 "}) {
    type(fmt::format("allowances {}", named));
    EXPECT_EQ(heard(), "w2 has no allowance for this session.\n") << named;
  }
  type("cloud keep 2");
  ASSERT_EQ(service.calls("cloud.mark").size(), 1u) << heard();
  EXPECT_EQ(service.calls("cloud.mark").back().value("target", ""), "w2");
  type("cloud stay w1");
  EXPECT_EQ(service.calls("cloud.mark").back().value("target", ""), "w1");
}

// A kind's filter still lists every agent that needs the person: the line
// says so, not "only".
TEST_F(VornAppCommands, AKindShownSaysTheAgentsThatNeedYouStay) {
  Json codex = entry("c1", "working");
  codex["kind"] = "codex";
  list(Json::array({asking("w1"), codex, entry("w2", "working")}));
  expectSaid({
      {"k codex", "Showing the Codex agents, and any other agent that needs you.\n"},
      {"k Codex", "Showing every kind of agent.\n"},  // the same kind again
      {"k Claude Code", "Showing the Claude Code agents, and any other agent that needs you.\n"},
      {"k", "Showing every kind of agent.\n"},
      {"k", "Showing every kind of agent.\n"},
      {"k vibe", "No agent of the kind “vibe” under this tab; its kinds: Claude Code, Codex.\n"},
  });
  type("k codex");
  heard();
  std::vector<std::string> shown;
  for (const auto& row : port.shown(window).order) shown.push_back(row.target);
  EXPECT_EQ(shown, (std::vector<std::string>{"w1", "c1"}));
}

TEST_F(VornAppCommands, AWordFromARowsListIsTakenInAnyCase) {
  expectSaid({
      {"speak OFF", "A finished agent is only shown, not said aloud.\n"},
      {"sound Needs-You", "Sounds: needs-you, only “Needs you”.\n"},
  });
}

TEST_F(VornAppCommands, TabOffersCommandNamesThenWhatTheRowsArgumentTakes) {
  list(Json::array({entry("w1", "working"), entry("w2", "working")}));
  using Names = std::vector<std::string>;
  const std::vector<std::pair<std::string, Names>> cases = {
      {"unp", {"unpair"}},
      {"  hel", {"help"}},
      {"zz", {}},
      {"", {}},
      {"agent w", {"w1", "w2"}},
      {"agent W2", {"w2"}},
      {"cloud keep w", {"w1", "w2"}},  // an action's own arguments
      {"cloud se", {"send", "setup"}},
      {"speak o", {"off", "on"}},
      {"speak ", {"off", "on"}},
      {"commit w", {}},                    // a task, not an agent
      {"install c", {"claude", "codex"}},  // a kind, not an agent
      {"speak on o", {}},
      {"zz w", {}},
      {"set ke", {"keep-ready", "key"}},  // a setting's name
      {"set talk-", {"talk-level", "talk-rate", "talk-turns"}},
      {"set key ", {}},
  };
  for (const auto& [typed, offered] : cases) EXPECT_EQ(commands.completions(typed), offered) << typed;
}

}  // namespace
}  // namespace VornKitTest
