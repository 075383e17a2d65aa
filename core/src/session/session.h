// Agents' session files and transcripts as the service reads them. So far
// only what the inbox's views ask of it: the shape of an agent's summary,
// the cache of transcripts (which reads none yet, so it knows no summary)
// and the first line of a request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "panex/flocket.h"
#include "panex/records.h"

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

// The transcripts read so far, one reader per pane; used under "sessions lock".
class Sessions {
 public:
  std::optional<Summary> summary(const panex::Flocket& flocket, std::string_view pane_id, std::string_view kind,
                                 const std::optional<std::string>& folder);
  // Drops the readers of panes that are no longer listed.
  void retain_panes(const std::vector<std::pair<panex::Origin, std::string>>& listed);
};

// The first line that isn't blank, its words joined by single spaces and
// cut to 200 characters with "…"; none when every line is blank.
std::optional<std::string> asked_line(std::string_view text);

}  // namespace session
