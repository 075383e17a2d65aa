/*
 * Turns agent listings into records and holds small text helpers. json_decode checks the outer
 * object and passes its `agents` value to deserialize_agents, where an unreadable entry costs only
 * itself, while a wrong outer shape fails the whole listing.
 */
#include "panex/records.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>

namespace panex {

std::string_view label(AgentState state) {
  switch (state) {
    case AgentState::Idle:
      return "Idle";
    case AgentState::Working:
      return "Working";
    case AgentState::Blocked:
      return "Needs you";
    case AgentState::Done:
      return "Done";
    case AgentState::Unknown:
      return "Can't tell";
  }
  return "Can't tell";
}

// With argv {"/usr/bin/node", "x.js"} this matches "node" even when the reported name differs;
// "x.js" is never looked at.
bool ForegroundProcess::is(std::string_view program) const {
  return name == program || (!argv.empty() && std::filesystem::path(argv.front()).filename() == program);
}

json::Result<std::vector<Agent>> deserialize_agents(const nlohmann::json& value) {
  if (!value.is_array()) return std::unexpected(json::invalid_type(value, "a sequence"));
  std::vector<Agent> agents;
  for (const auto& entry : value) {
    if (!entry.is_object() || !entry.contains("agent")) continue;
    auto agent = json::decode<Agent>(entry);
    if (agent) {
      agents.push_back(std::move(*agent));
      continue;
    }
    // No Agent came out of the entry, so the pane id for the message is taken from the raw JSON,
    // with "?" when it is absent or not a string.
    auto pane = entry.find("pane_id");
    std::string pane_id = pane != entry.end() && pane->is_string() ? pane->get<std::string>() : "?";
    fmt::print(stderr, "panex: skipping pane {}: its agent entry didn't parse ({})\n", pane_id, agent.error());
  }
  return agents;
}

json::Result<AgentList> json_decode(const nlohmann::json& value, const AgentList*) {
  if (!value.is_object()) return std::unexpected(json::invalid_type(value, "struct AgentList"));
  auto agents = value.find("agents");
  if (agents == value.end()) return std::unexpected("missing field `agents`");
  auto list = deserialize_agents(*agents);
  if (!list) return std::unexpected(list.error());
  return AgentList{std::move(*list)};
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  auto begin = text.find_first_not_of(space);
  if (begin == std::string_view::npos) return "";
  auto end = text.find_last_not_of(space);
  // For "  ab " begin is 2 and end is 3, which gives a length of 2. The early return above keeps
  // npos out of this sum.
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace panex
