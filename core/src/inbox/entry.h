// One agent as the inbox holds it: where it runs, what it reports, the
// question on its screen with the inbox's id, and the standing allowances
// the person gave it; plus the rules derived from that (needs you, label).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "allow/allow.h"
#include "base/clock/clock.h"
#include "panex/records.h"
#include "question/question.h"

namespace inbox {

struct Entry {
  // Sent to the app.
  panex::Origin origin = panex::Origin::Yours;
  std::string pane_id;
  std::string target;  // the agent's name, else its pane id
  std::string kind;
  std::optional<std::string> cwd;
  panex::AgentState reported = panex::AgentState::Unknown;
  std::optional<question::Question> question;
  std::uint64_t waited_ms = 0;
  bool unread = false;
  std::vector<allow::Allowance> allowances;
  std::optional<allow::Allowed> allowed;

  // Kept inside the service.
  std::optional<std::uint64_t> seen_seq;
  std::optional<std::uint64_t> read_seq;
  std::optional<std::string> claim;   // the question id an answer went or goes to
  clocks::Steady since;               // the latest change
  bool alerted = false;               // an alert was taken for this wait
  std::optional<allow::Same> paused;  // may not answer the current question again

  bool operator==(const Entry&) const = default;

  // The allowance about to answer the question: one covers it and the
  // entry is not paused on that allowance's key.
  std::optional<allow::Cover> covered() const;
  // Blocked without a question, or a question no allowance will answer.
  bool needs_you() const;
  // "Idle", "Working", "Needs you", "Done" or "Can't tell".
  std::string_view label() const;
  // Drops a pause that no longer fits the question on screen (by key).
  void unpause_unless(const std::optional<question::Question>& on_screen);
};

// The eleven sent fields; "cwd" and "question" null when absent,
// "allowances" only when there are some, "allowed" only when set.
void to_json(nlohmann::json& out, const Entry& entry);

}  // namespace inbox
