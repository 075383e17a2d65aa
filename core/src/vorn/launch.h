// The agent starts ("launches lock") and the agent moves into the
// service's own terminals ("moves lock") that the app is shown while they
// are in progress: one record per agent name in each list, in order of
// last setting.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/decode.h"

namespace vorn {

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

enum class MoveState { waiting, moving, moved, failed };
inline auto json_enum(const MoveState*) {
  return json::words<MoveState>({{"waiting", MoveState::waiting},
                                 {"moving", MoveState::moving},
                                 {"moved", MoveState::moved},
                                 {"failed", MoveState::failed}});
}

struct Move {
  std::string name;
  MoveState state = MoveState::waiting;
  std::optional<std::string> message;
};

using Moves = std::vector<Move>;

// {"directory", "message", "name", "state"} and {"message", "name",
// "state"}; absent values are null.
void to_json(nlohmann::json& out, const Launch& launch);
void to_json(nlohmann::json& out, const Move& move);

// Replace the record of that name, putting the new one last.
void set_launch(Launches& launches, Launch launch);
void set_move(Moves& moves, std::string name, MoveState state, std::optional<std::string> message);
// The first record of that name gets the state and the message; without
// one nothing changes.
void update_launch(Launches& launches, std::string_view name, LaunchState state, std::optional<std::string> message);
// Removes every record of that name.
void end_launch(Launches& launches, std::string_view name);

}  // namespace vorn
