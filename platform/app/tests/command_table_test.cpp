// The command table as a person meets it: every command is found by its
// name and listed once under its feature, "help" says what one takes, and
// Tab offers command names first and listed agents' names after them.
#include "app_world.h"

#include <gtest/gtest.h>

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
      {"help", "help <command> says what it takes; ? lists every command.\n"},
      {"help bogus", "No command “bogus”: ? lists them.\n"},
      {"bogus", "No command “bogus”: ? lists them.\n"},
      {"q now", "q quits; q keep or q stop answers the quit question, with “always” after it for every quit.\n"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(type(c.typed)) << c.typed;
    EXPECT_EQ(heard(), c.said) << c.typed;
  }
  EXPECT_TRUE(type("q"));
  EXPECT_TRUE(heard().empty());
}

TEST_F(VornAppCommands, TabOffersCommandNamesThenAgentNames) {
  list(Json::array({entry("w1", "working"), entry("w2", "working")}));
  using Names = std::vector<std::string>;
  EXPECT_EQ(commands.completions("unp"), Names{"unpair"});
  EXPECT_EQ(commands.completions("  hel"), Names{"help"});
  EXPECT_EQ(commands.completions("zz"), Names{});
  EXPECT_EQ(commands.completions(""), Names{});
  EXPECT_EQ(commands.completions("commit w"), (Names{"w1", "w2"}));
  EXPECT_EQ(commands.completions("commit w2"), Names{"w2"});
}

}  // namespace
}  // namespace VornKitTest
