// The plain records read out of the pane server's JSON replies (socket and
// command line alike), the reply envelope with its one decoding rule, and
// the words for agent states and origins.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/decode.h"
#include "panex/error.h"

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
// The word a person is shown for a state: "Idle", "Working", "Needs you", "Done", "Can't tell".
std::string_view label(AgentState state);

struct Agent {
  std::optional<std::string> name;
  std::string pane_id;
  std::string agent;
  AgentState agent_status = AgentState::Unknown;
  std::optional<std::string> cwd;
  std::optional<uint64_t> state_change_seq;
  std::optional<uint64_t> completion_seq;
  bool operator==(const Agent&) const = default;
};
inline auto json_record(const Agent*) {
  return json::record("Agent", json::field("name", &Agent::name), json::required("pane_id", &Agent::pane_id),
                      json::required("agent", &Agent::agent), json::required("agent_status", &Agent::agent_status),
                      json::field("cwd", &Agent::cwd), json::field("state_change_seq", &Agent::state_change_seq),
                      json::field("completion_seq", &Agent::completion_seq));
}

// The agents of a listing that could be read, in order: entries without an
// "agent" key are panes without an agent and are dropped silently; entries
// that don't read are dropped with one line on standard error. Fails only
// when `value` is not an array.
json::Result<std::vector<Agent>> deserialize_agents(const nlohmann::json& value);

struct AgentList {
  std::vector<Agent> agents;
};
json::Result<AgentList> json_decode(const nlohmann::json& value, const AgentList*);

struct ListedPane {
  std::string pane_id;
  std::optional<std::string> agent;
  std::optional<std::string> terminal_title;
};
inline auto json_record(const ListedPane*) {
  return json::record("ListedPane", json::required("pane_id", &ListedPane::pane_id),
                      json::field("agent", &ListedPane::agent),
                      json::field("terminal_title", &ListedPane::terminal_title));
}

struct PaneList {
  std::vector<ListedPane> panes;
};
inline auto json_record(const PaneList*) { return json::record("PaneList", json::required("panes", &PaneList::panes)); }

struct Pane {
  std::string pane_id;
  std::optional<std::string> cwd;
};
inline auto json_record(const Pane*) {
  return json::record("Pane", json::required("pane_id", &Pane::pane_id), json::field("cwd", &Pane::cwd));
}

struct PaneResult {
  Pane pane;
};
inline auto json_record(const PaneResult*) {
  return json::record("PaneResult", json::required("pane", &PaneResult::pane));
}

struct WorkspaceId {
  std::string workspace_id;
};
inline auto json_record(const WorkspaceId*) {
  return json::record("WorkspaceId", json::required("workspace_id", &WorkspaceId::workspace_id));
}

struct WorkspaceCreated {
  WorkspaceId workspace;
  Pane root_pane;
};
inline auto json_record(const WorkspaceCreated*) {
  return json::record("WorkspaceCreated", json::required("workspace", &WorkspaceCreated::workspace),
                      json::required("root_pane", &WorkspaceCreated::root_pane));
}

// A new workspace as the caller keeps it: its id, then its root pane's id.
struct Opened {
  std::string workspace_id;
  std::string root_pane;
};

// Character cells; also the size of the own instance's panes.
struct Size {
  uint16_t width = 0;
  uint16_t height = 0;
  bool operator==(const Size&) const = default;
};
inline auto json_record(const Size*) {
  return json::record("Size", json::required("width", &Size::width), json::required("height", &Size::height));
}

struct LaidOutPane {
  std::string pane_id;
  Size rect;
};
inline auto json_record(const LaidOutPane*) {
  return json::record("LaidOutPane", json::required("pane_id", &LaidOutPane::pane_id),
                      json::required("rect", &LaidOutPane::rect));
}

struct Layout {
  std::vector<LaidOutPane> panes;
};
inline auto json_record(const Layout*) { return json::record("Layout", json::required("panes", &Layout::panes)); }

struct LayoutResult {
  Layout layout;
};
inline auto json_record(const LayoutResult*) {
  return json::record("LayoutResult", json::required("layout", &LayoutResult::layout));
}

struct ForegroundProcess {
  uint32_t pid = 0;
  std::string name;
  std::vector<std::string> argv;
  std::optional<std::string> cwd;

  // Runs that program: by its name, or by the file name of its first
  // argument (an empty argv leaves only the name).
  bool is(std::string_view program) const;
};
inline auto json_record(const ForegroundProcess*) {
  return json::record("ForegroundProcess", json::required("pid", &ForegroundProcess::pid),
                      json::required("name", &ForegroundProcess::name), json::field("argv", &ForegroundProcess::argv),
                      json::field("cwd", &ForegroundProcess::cwd));
}

struct ProcessInfo {
  std::vector<ForegroundProcess> foreground_processes;
};
inline auto json_record(const ProcessInfo*) {
  return json::record("ProcessInfo", json::field("foreground_processes", &ProcessInfo::foreground_processes));
}

struct ProcessInfoResult {
  ProcessInfo process_info;
};
inline auto json_record(const ProcessInfoResult*) {
  return json::record("ProcessInfoResult", json::required("process_info", &ProcessInfoResult::process_info));
}

// The reply to `agent get <name>`. (A namespace can't share the name of the
// function `panex::pane_of`, so the reply is named after its verb.)
namespace agent_get {
struct GotAgent {
  std::string pane_id;
};
inline auto json_record(const GotAgent*) {
  return json::record("GotAgent", json::required("pane_id", &GotAgent::pane_id));
}
struct Got {
  GotAgent agent;
};
inline auto json_record(const Got*) { return json::record("Got", json::required("agent", &Got::agent)); }
}  // namespace agent_get

// What a screen read returns, on the socket.
struct Read {
  std::string text;
};
inline auto json_record(const Read*) { return json::record("Read", json::required("text", &Read::text)); }
struct ReadResult {
  Read read;
};
inline auto json_record(const ReadResult*) {
  return json::record("ReadResult", json::required("read", &ReadResult::read));
}

struct ApiError {
  std::string code;
  std::string message;
};
inline auto json_record(const ApiError*) {
  return json::record("ApiError", json::required("code", &ApiError::code),
                      json::required("message", &ApiError::message));
}

template <class T>
struct Envelope {
  std::optional<T> result;
  std::optional<ApiError> error;
};
template <class T>
auto json_record(const Envelope<T>*) {
  return json::record("Envelope", json::field("result", &Envelope<T>::result),
                      json::field("error", &Envelope<T>::error));
}

// The text with white space trimmed from both ends.
std::string trimmed(std::string_view text);

// Reads a reply: a result wins; else its error is a refusal; else the
// trimmed reply is the failure; a reply that isn't an envelope of T is
// unreadable.
template <class T>
std::expected<T, Error> decode_reply(std::string_view reply) {
  auto envelope = json::read<Envelope<T>>(reply);
  if (!envelope) return std::unexpected(Error::reply(envelope.error()));
  if (envelope->result) return std::move(*envelope->result);
  if (envelope->error) return std::unexpected(Error::refused(envelope->error->code, envelope->error->message));
  return std::unexpected(Error::failed(trimmed(reply)));
}

}  // namespace panex
