// Rating a question by rules: its command, its file, or its words.
#include <gtest/gtest.h>

#include "risk_rating/risk_rating.h"

namespace risk {
namespace {

question::Question asking(std::optional<std::string> command, std::optional<std::string> file = {},
                          std::optional<std::string> subject = {}, std::optional<std::string> prompt = {}) {
  question::Question q;
  q.command = std::move(command);
  q.file = std::move(file);
  q.subject = std::move(subject);
  q.prompt = std::move(prompt);
  q.side_effects = true;
  return q;
}

const std::optional<std::string> kShop = "/w/shop";

TEST(RiskRating, QuestionsWithoutSideEffectsGetNone) {
  question::Question q = asking("rm -rf /");
  q.side_effects = false;
  EXPECT_EQ(assess_with(q, kShop, {}), std::nullopt);
}

TEST(RiskRating, CommandThenFileThenWords) {
  struct Case {
    question::Question question;
    std::optional<std::string> folder;
    Risk risk;
  };
  std::vector<Case> cases = {
      {asking("rm -rf build"),
       kShop,
       {RiskLevel::risky, "Deletes folders and everything in them (build)", RiskSource::rules}},
      {asking("ls", "x.txt"), kShop, {RiskLevel::low, "Only looks, changes nothing", RiskSource::rules}},
      {asking(" \t\n", "src/a.rs", "Edit file"), kShop, {RiskLevel::low, "Edits src/a.rs in shop", RiskSource::rules}},
      {asking("", "src/a.rs", "Create file"), kShop, {RiskLevel::low, "Creates src/a.rs in shop", RiskSource::rules}},
      {asking({}, "/etc/hosts"), kShop, {RiskLevel::risky, "Creates /etc/hosts, outside shop", RiskSource::rules}},
      {asking({}, {}, "Do you trust the files in this folder?"),
       kShop,
       {RiskLevel::check, "Lets the agent work in shop", RiskSource::rules}},
      {asking({}, {}, "Workspace", "Do you trust it?"),
       std::nullopt,
       {RiskLevel::check, "Lets the agent work in this folder", RiskSource::rules}},
      {asking({}, {}, "Allow a tool", "Use the trusted tool?"),
       kShop,
       {RiskLevel::check, "Lets the agent work in shop", RiskSource::rules}},
      {asking({}, {}, "Allow a tool"),
       kShop,
       {RiskLevel::check, "Lets the agent use a tool Vorn can't see into", RiskSource::rules}},
      {asking({}, {}, {}, "An update is ready"), kShop, {RiskLevel::check, "Updates the agent", RiskSource::rules}},
      {asking({}, {}, "Trust", "Tool Update"),
       kShop,
       {RiskLevel::check, "Vorn can't tell what this does", RiskSource::rules}},
      {asking({}), kShop, {RiskLevel::check, "Vorn can't tell what this does", RiskSource::rules}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(assess_with(c.question, c.folder, {}), c.risk) << c.risk.reason;
  }
}

// A command is rated as the shell runs it, line for line, and extra
// permissions it asks for raise a command that only looks.
TEST(RiskRating, CommandLinesAndExtraPermissions) {
  auto with = [](std::string command, std::vector<std::string> permissions) {
    question::Question q = asking(std::move(command));
    q.permissions = std::move(permissions);
    return q;
  };
  struct Case {
    question::Question question;
    Risk risk;
  };
  const Case cases[] = {
      {asking("for f in build/*.o; do\n  rm -f \"$f\"\ndone"),
       {RiskLevel::check, "Deletes $f, a path Vorn can't work out", RiskSource::rules}},
      {asking("ls\nrm -rf build"),
       {RiskLevel::risky, "Deletes folders and everything in them (build)", RiskSource::rules}},
      {with("ls", {"network", "write `/tmp`"}),
       {RiskLevel::check, "Asks for more access: network, write `/tmp`", RiskSource::rules}},
      {with("rm -rf build", {"network"}),
       {RiskLevel::risky, "Deletes folders and everything in them (build)", RiskSource::rules}},
  };
  for (const Case& c : cases) EXPECT_EQ(assess_with(c.question, kShop, {}), c.risk) << *c.question.command;
}

TEST(RiskRating, PassesTheUndoCheckOn) {
  rules::UndoCheck cloud = [](std::string_view path) -> std::optional<std::string> {
    if (path == "/w/shop") return "It's in cloud-synced storage.";
    return std::nullopt;
  };
  EXPECT_EQ(
      assess_with(asking("rm notes.txt"), kShop, cloud),
      (Risk{RiskLevel::check, "Deletes notes.txt in shop, where Vorn can't undo it. It's in cloud-synced storage.",
            RiskSource::rules}));
}

TEST(RiskRating, ReadsHomeWhenTheRatingStarts) {
  std::optional<Risk> risk = assess_with(asking("touch ~/a"), kShop, {}, env::Fixed{{"HOME", "/w/shop"}});
  ASSERT_TRUE(risk);
  EXPECT_EQ(risk->reason, "Creates ~/a in your home folder");
}

}  // namespace
}  // namespace risk
