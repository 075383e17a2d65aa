// The pane server's live stream of agent status changes: one subscription
// for a set of panes, then pushed lines read one at a time.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "panex/error.h"
#include "panex/internal/line_socket.h"
#include "panex/records.h"

namespace panex::socket {

struct StatusChange {
  std::string pane_id;
  std::optional<std::string> agent;
  std::optional<AgentState> agent_status;
};
inline auto json_record(const StatusChange*) {
  return json::record("StatusChange", json::required("pane_id", &StatusChange::pane_id),
                      json::field("agent", &StatusChange::agent),
                      json::field("agent_status", &StatusChange::agent_status));
}

struct EventEnvelope {
  std::string event;
  nlohmann::json data;
};
inline auto json_record(const EventEnvelope*) {
  return json::record("EventEnvelope", json::required("event", &EventEnvelope::event),
                      json::required("data", &EventEnvelope::data));
}

// What one read of the stream yields.
struct Quiet {};  // the read time-out passed with no complete event
struct Ended {};  // the server closed the stream, or reading failed
using Next = std::variant<StatusChange, Quiet, Ended>;

// Whether a subscription also covers the panes the server makes after it
// (one entry of each event type without a pane).
enum class Later { left_out, covered };

class Events {
 public:
  // Subscribes to status changes and detections of the panes, in order.
  // `read_timeout` bounds every later read; without one the
  // acknowledgement is still awaited for at most `ack_limit`.
  static std::expected<Events, Error> subscribe(const std::filesystem::path& socket_path,
                                                const std::vector<std::string>& pane_ids,
                                                std::optional<std::chrono::milliseconds> read_timeout,
                                                std::chrono::milliseconds ack_limit = std::chrono::seconds(30),
                                                Later later = Later::left_out);

  // The next status change; blocks for at most the read time-out, or
  // `within` when given (that read's alone).
  Next next_change(std::optional<std::chrono::milliseconds> within = std::nullopt);

 private:
  Events(LineSocket s, std::optional<std::chrono::milliseconds> read_timeout)
      : socket_(std::move(s)), read_timeout_(read_timeout), limit_(read_timeout) {}
  LineSocket socket_;
  std::optional<std::chrono::milliseconds> read_timeout_;
  std::optional<std::chrono::milliseconds> limit_;  // the one the socket has now
};

}  // namespace panex::socket
