// The model's second look at waiting commands: what is sent, what may rise,
// and that a question is sent once while it waits.
#include "risk_model/risk_model.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/inbox_fixture.h"
#include "settings/settings.h"

namespace {

using inbox_fixture::agent;
using inbox_fixture::asking;
using risk::RiskLevel;
using risk::RiskSource;

// Rates commands by their first word: "risky..." risky, "check..." check,
// anything else low.
inbox::Rules leveled_rules() {
  auto rules = inbox_fixture::rules();
  rules.assess = [](const question::Question& q, const allow::Folder&) -> std::optional<risk::Risk> {
    if (!q.command) return risk::Risk{RiskLevel::check, "Edits a file", RiskSource::rules};
    auto level = q.command->starts_with("risky")   ? RiskLevel::risky
                 : q.command->starts_with("check") ? RiskLevel::check
                                                   : RiskLevel::low;
    return risk::Risk{level, "Rules say so", RiskSource::rules};
  };
  return rules;
}

class Scripted final : public risk::model::Rater {
 public:
  std::optional<risk::Risk> rate(const std::string& command, const risk::Risk&,
                                 const std::optional<std::string>& folder) override {
    asked.push_back(command);
    folders.push_back(folder);
    auto found = answers.find(command);
    if (found == answers.end()) return std::nullopt;
    return found->second;
  }
  std::map<std::string, risk::Risk> answers;
  std::vector<std::string> asked;
  std::vector<std::optional<std::string>> folders;
};

struct RiskModel : ::testing::Test {
  clocks::Manual clock;
  locks::Named<inbox::Inbox> inbox{"inbox lock", clock, leveled_rules()};
  Scripted rater;
  risk::model::Rated rated;

  void waiting(const std::string& pane, std::optional<std::string> command) {
    auto q = asking(command.value_or(""));
    q.command = command;
    if (!command) q.file = "notes.md";
    inbox.with(
        [&](inbox::Inbox& in) { in.upsert(panex::Origin::Yours, agent(pane, pane, panex::AgentState::Blocked), q); });
  }
  risk::Risk risk_of(const std::string& pane) {
    return inbox.with([&](inbox::Inbox& in) { return *in.find(pane)->question->risk; });
  }
};

TEST_F(RiskModel, SendsOnlyRuleRatedCommandsBelowRisky) {
  waiting("a", "npm test");
  waiting("b", "risky rm");
  waiting("c", std::nullopt);
  waiting("d", "check push");
  EXPECT_EQ(risk::model::sweep(inbox, rater, rated), 2u);
  EXPECT_EQ(rater.asked, (std::vector<std::string>{"npm test", "check push"}));
  EXPECT_EQ(rater.folders.front(), "/src/app");
}

TEST_F(RiskModel, RaisesNeverLowers) {
  waiting("a", "npm test");
  waiting("b", "check push");
  waiting("c", "npm run");
  rater.answers["npm test"] = {RiskLevel::check, "Runs scripts from the project", RiskSource::model};
  rater.answers["check push"] = {RiskLevel::low, "Harmless", RiskSource::model};
  rater.answers["npm run"] = {RiskLevel::low, "Same", RiskSource::model};
  risk::model::sweep(inbox, rater, rated);
  EXPECT_EQ(risk_of("a"), (risk::Risk{RiskLevel::check, "Runs scripts from the project", RiskSource::model}));
  EXPECT_EQ(risk_of("b"), (risk::Risk{RiskLevel::check, "Rules say so", RiskSource::rules}));
  EXPECT_EQ(risk_of("c"), (risk::Risk{RiskLevel::low, "Rules say so", RiskSource::rules}));
}

TEST_F(RiskModel, SendsEachQuestionOnceWhileItWaitsAndAgainWhenItComesBack) {
  waiting("a", "npm test");
  risk::model::sweep(inbox, rater, rated);
  EXPECT_EQ(risk::model::sweep(inbox, rater, rated), 0u) << "a failed attempt is not retried";
  inbox.with([&](inbox::Inbox& in) { in.set_question(panex::Origin::Yours, "a", std::nullopt); });
  risk::model::sweep(inbox, rater, rated);
  EXPECT_TRUE(rated.empty()) << "a question that left is forgotten";
  waiting("a", "npm test");
  EXPECT_EQ(risk::model::sweep(inbox, rater, rated), 1u);
  EXPECT_EQ(rater.asked.size(), 2u);
}

TEST_F(RiskModel, SendsNothingWhenTheSettingsSayNoYetCountsEachAsRated) {
  char tmpl[] = "/tmp/risk-model-XXXXXX";
  std::string home = mkdtemp(tmpl);
  const env::Fixed given{{"XDG_CONFIG_HOME", home}};
  ASSERT_TRUE(settings::update([](settings::Settings& s) { s.never_send_to_model = true; }, settings::path(given)));
  waiting("a", "npm test");
  risk::model::Haiku haiku(given);
  EXPECT_EQ(risk::model::sweep(inbox, haiku, rated), 1u);
  EXPECT_TRUE(rated.contains(inbox.with([](inbox::Inbox& in) { return in.find("a")->question->id; })));
  EXPECT_EQ(risk_of("a").source, RiskSource::rules);
  std::filesystem::remove_all(home);
}

}  // namespace
