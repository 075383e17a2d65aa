// Agents' session files and transcripts as the service reads them. So far
// only what the inbox's views ask of it: the cache of transcripts (which
// reads none yet, so it knows no summary) and the first line of a request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panex/flocket.h"
#include "panex/records.h"

namespace session {

// What an agent's transcript says about it.
struct Summary {
  std::optional<std::string> title;
  std::optional<std::string> last_said;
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
