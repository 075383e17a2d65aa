// Small builders for the inbox and allowance tests: agent records, a
// permission question, and an inbox on a manual clock whose rules are
// predictable (every command rated low by the rules, explained by its text;
// "cat" and "ls" only read).
#pragma once

#include <optional>
#include <string>

#include "base/clock/clock.h"
#include "inbox/inbox.h"

namespace inbox_fixture {

inline panex::Agent agent(std::string pane, std::optional<std::string> name = std::nullopt,
                          panex::AgentState state = panex::AgentState::Working, std::string kind = "claude",
                          std::optional<std::string> cwd = "/src/app",
                          std::optional<std::uint64_t> completion = std::nullopt) {
  return panex::Agent{.name = std::move(name),
                      .pane_id = std::move(pane),
                      .agent = std::move(kind),
                      .agent_status = state,
                      .cwd = std::move(cwd),
                      .completion_seq = completion};
}

// A Claude Code permission question to run `command`, read with certainty.
inline question::Question asking(std::string command = "npm test") {
  question::Question q;
  q.id = "parser-id";
  q.subject = "Bash command";
  q.prompt = "Do you want to proceed?";
  q.command = std::move(command);
  q.confidence = question::Confidence::certain;
  q.side_effects = true;
  q.choices = {{.label = "Yes", .key = 1, .selected = true},
               {.label = "Yes, and don't ask again", .key = 2, .lasting = true},
               {.label = "No", .key = 3, .declines = true}};
  return q;
}

inline risk::Risk rated(risk::RiskLevel level, risk::RiskSource source = risk::RiskSource::rules) {
  return risk::Risk{level, "Runs the tests", source};
}

inline explain::Explanation explained(const std::string& what, explain::Source source = explain::Source::rules) {
  return explain::Explanation{{what, std::nullopt}, {what, std::nullopt}, source};
}

inline inbox::Rules rules() {
  return inbox::Rules{[](const question::Question& q, const allow::Folder&) -> std::optional<risk::Risk> {
                        if (!q.command) return std::nullopt;
                        return rated(risk::RiskLevel::low);
                      },
                      [](const question::Question& q, const allow::Folder&) -> std::optional<explain::Explanation> {
                        if (!q.command) return std::nullopt;
                        return explained("Runs " + *q.command);
                      },
                      [](std::string_view command, const allow::Folder&) {
                        return command.starts_with("cat ") || command.starts_with("ls");
                      }};
}

struct Fixture {
  clocks::Manual clock;
  inbox::Inbox in{clock, rules()};

  const inbox::Entry& at(const std::string& target) const { return *in.find(target); }
  const question::Question& question(const std::string& target) const { return *at(target).question; }
};

}  // namespace inbox_fixture
