// TEMPORARY: the few pane-server records the inbox reads, until the
// pane-server client's own records land. Delete this file then and include
// "panex/records.h" instead; the names here are the same.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/decode.h"

namespace panex {

// Where an agent runs; sorts in this order.
enum class Origin { Yours, Vorn, Elsewhere };
inline auto json_enum(const Origin*) {
  return json::words<Origin>({{"yours", Origin::Yours}, {"vorn", Origin::Vorn}, {"elsewhere", Origin::Elsewhere}});
}

enum class AgentState { Idle, Working, Blocked, Done, Unknown };
inline auto json_enum(const AgentState*) {
  return json::words<AgentState>({{"idle", AgentState::Idle},
                                  {"working", AgentState::Working},
                                  {"blocked", AgentState::Blocked},
                                  {"done", AgentState::Done},
                                  {"unknown", AgentState::Unknown}});
}

struct Agent {
  std::optional<std::string> name;
  std::string pane_id;
  std::string agent;
  AgentState agent_status = AgentState::Unknown;
  std::optional<std::string> cwd;
  std::optional<uint64_t> state_change_seq;
  std::optional<uint64_t> completion_seq;
};

}  // namespace panex
