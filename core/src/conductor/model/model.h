// The goal splitter: asks the AI service to split a goal into one to six
// parts and checks its answer strictly, so that every part it returns can
// start as it is. Nothing is started here; no state, any thread. A call
// blocks its caller up to the 15-second limit of the AI service request.
//
//   auto split = conductor::model::Haiku().split(asked);
//   if (!split) note = conductor::model::note_for(split.error());
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/unanswered.h"
#include "conductor/conductor.h"

namespace conductor::model {

inline constexpr std::chrono::seconds kLimit{15};

// A folder the parts may work in.
struct Offered {
  std::string path;
  std::string why;
  bool git = false;
  bool operator==(const Offered&) const = default;
};
// {"path", "why", "git"}.
void to_json(nlohmann::json& out, const Offered& offered);

struct Asked {
  std::string goal;  // trimmed
  std::vector<Offered> folders;
  std::vector<std::string> kinds;  // agent kinds, never empty
};

struct Split {
  std::string name;
  std::vector<PartPlan> parts;
};

class Splitter {
 public:
  virtual ~Splitter() = default;
  virtual std::expected<Split, ai::Unanswered> split(const Asked& asked) = 0;
};

// Through the AI service's /v1/split, unless the person sends nothing to a
// model.
class Haiku final : public Splitter {
 public:
  std::expected<Split, ai::Unanswered> split(const Asked& asked) override;
};

// The body of the /v1/split request: the goal and paths scrubbed.
nlohmann::json body(const Asked& asked);
// Paths scrubbed; of folders whose scrubbed paths are equal, the first.
std::vector<Offered> scrubbed_folders(const std::vector<Offered>& folders);
// The answer's parts, each checked; any failed check makes it Unreadable.
std::expected<Split, ai::Unanswered> read_answer(std::string_view text, const Asked& asked);

// The note a draft made by hand carries when the split failed.
std::string note_for(ai::Unanswered why);

}  // namespace conductor::model
