// The agent starts in progress that the app is shown ("launches lock"):
// one record per agent name, in order of last setting.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "json/decode.h"

namespace service {

enum class LaunchState { starting, asking, failed };
inline auto json_enum(const LaunchState*) {
  return json::words<LaunchState>(
      {{"starting", LaunchState::starting}, {"asking", LaunchState::asking}, {"failed", LaunchState::failed}});
}

struct Launch {
  std::string name;
  std::optional<std::string> directory;
  LaunchState state = LaunchState::starting;
  std::optional<std::string> message;
};

using Launches = std::vector<Launch>;

}  // namespace service
