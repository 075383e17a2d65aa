// Agents' session files and transcripts as the service reads them. So far
// only the shape of an agent's summary, which no reader fills yet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace session {

// The newest run of like tool calls in the current turn.
struct Step {
  std::string doing;  // "edit", "write", "read", "run", "search", "look_up", "delegate", "plan"
  std::optional<std::string> what;
  std::uint64_t count = 0;
};
// {"count", "doing", "what"}, "what" null when none.
void to_json(nlohmann::json& out, const Step& step);

// A question the agent put to the person at the end of its turn.
struct Reply {
  std::string question;
  std::optional<std::vector<std::string>> choices;
  std::string from;  // "words" when read from the agent's text
};
// {"choices", "from", "question"}, "choices" null when none.
void to_json(nlohmann::json& out, const Reply& reply);

// How often the newest failed tool call's error came back, and how many
// tool steps back that call lies.
struct SameError {
  std::uint64_t repeats = 0;
  std::uint64_t back = 0;
};

// What an agent's transcript says of it; moments in ms since the epoch.
struct Summary {
  std::optional<SameError> same_error;
  std::optional<std::uint64_t> latest_ms;           // its newest event
  std::optional<std::uint64_t> turn_started_ms;     // the last request
  std::optional<std::uint64_t> helpers_written_ms;  // its helper agents' newest write
  std::vector<std::uint64_t> turn_ms;               // lengths of past turns
  std::optional<std::string> title;
  std::optional<std::string> activity;
  std::optional<std::string> last_said;
  std::optional<std::string> turn_started;  // the last request's time as written
  std::optional<std::string> mode;          // Claude Code's permission mode
  std::optional<Reply> waiting_reply;
  std::optional<std::string> asked;
  std::optional<Step> step;
  std::uint64_t changed = 0;
};

}  // namespace session
