// The one-line summary of the inbox on the notch panel: how many things
// need the person and how long the oldest has waited, or that all is quiet.
#pragma once

#include "vornshared/codable/date.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VornShared::Headline {

struct Waiting {
  std::string name;  // the name the waiting agent is shown under
  Date since;        // when it began to wait
  bool operator==(const Waiting&) const = default;
};

// How long after the person comes back the caller keeps its back note in front.
inline constexpr std::chrono::seconds backFor{600};

// `back`, when given, goes in front of the main line (or stands alone);
// nothing when there is neither.
std::optional<std::string> line(const std::vector<Waiting>& waiting, std::int64_t working, std::int64_t agents,
                                const std::optional<std::string>& back, Date now);

}  // namespace VornShared::Headline
