// The server's state and what every request does to it: workspaces and
// their panes, agent names, the agents' kinds and states, and the waits
// that finish later (an agent coming up, an agent reaching a state).
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>
#include <string>
#include <variant>
#include <vector>

#include "config.h"
#include "error.h"
#include "pane.h"

namespace panex {

using Clock = std::chrono::steady_clock;

// A request that is answered once its agent comes up or reaches a state.
struct Wait {
  enum class Kind { Start, Until } kind = Kind::Until;
  std::string target;  // the pane of a start, the agent of an `until`
  std::string name;    // the agent being started
  std::string until;   // the state waited for
  Clock::time_point deadline;
  int64_t timeout_ms = 0;
};

// A result already written as JSON text: the records of every listing, as
// the service lists every pane each second.
struct Text {
  std::string json;
};

using Outcome = std::variant<nlohmann::json, Text, Error, Wait>;

// Something subscribers hear about: the pane's agent kind became known
// (`detected`) and/or its state changed (`status`), with the event data.
struct Change {
  std::string pane_id;
  bool detected = false;
  bool status = false;
  nlohmann::json data;
};

struct Settings {
  Config config;
  std::string config_path;
  std::string socket_path;
  std::optional<std::string> session;
  std::string shell;  // what a new pane runs
};

class Registry {
 public:
  explicit Registry(Settings settings);

  // One request. "server.stop" and "events.subscribe" belong to the server.
  Outcome handle(const std::string& method, const nlohmann::json& params, Clock::time_point now);
  // The outcome of a wait once it is settled (finished or past its deadline).
  std::optional<Outcome> check(const Wait& wait, Clock::time_point now);

  // Looks at the foreground program and the folder of every pane that drew
  // or was typed into lately and settles its agent; the others are left
  // alone, so a listing reads nothing from /proc for an idle pane.
  void tick(Clock::time_point now);
  // Whether the next tick has anything to do: a pane stirred lately or an
  // agent starting. When not, nothing needs the clock.
  bool resting() const { return stirred_.empty() && starting_.empty(); }
  // The panes stirred lately, each with when it is let rest again.
  const std::unordered_map<Pane*, Clock::time_point>& stirred() const { return stirred_; }
  // Tells the state of known agents from the screens that stopped changing
  // `quiet` ago; returns when the next such screen is due, if any.
  std::optional<Clock::time_point> read_screens(Clock::time_point now, Clock::duration quiet);
  std::vector<Change> take_changes() { return std::exchange(changes_, {}); }

  const std::vector<std::unique_ptr<Pane>>& panes() const { return panes_; }
  // Moves whenever a pane starts or goes.
  uint64_t generation() const { return generation_; }
  // The pane's program is gone: forget the pane.
  void close_pane(const std::string& id);
  // Ends every pane's processes (for shutdown).
  void end_all(bool hard);

  // Processes that left a pane are reaped by the server; this tells whether
  // a pid still belongs to a live pane.
  bool owns(pid_t pid) const;

 private:
  struct Workspace {
    std::string id;
    std::string label;
    std::vector<std::string> panes;
  };
  using Handler = Outcome (Registry::*)(const nlohmann::json&, Clock::time_point);
  static const std::map<std::string, Handler>& handlers();

  Outcome workspace_create(const nlohmann::json& params, Clock::time_point now);
  Outcome workspace_close(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_list(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_get(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_current(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_layout(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_process_info(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_read(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_send_keys(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_send_text(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_run(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_resize(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_report_agent(const nlohmann::json& params, Clock::time_point now);
  Outcome pane_release_agent(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_start(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_wait(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_list(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_get(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_read(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_send_keys(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_prompt(const nlohmann::json& params, Clock::time_point now);
  Outcome agent_rename(const nlohmann::json& params, Clock::time_point now);
  Outcome reload_config(const nlohmann::json& params, Clock::time_point now);

  Pane* find(const std::string& pane_id) const;
  std::expected<Pane*, Error> pane(const std::string& pane_id) const;
  // An agent name or a pane id.
  std::expected<Pane*, Error> target(const std::string& name_or_pane) const;
  std::expected<Pane*, Error> active(const std::string& name_or_pane) const;
  std::optional<std::string> name_of(const Pane& pane) const;
  std::expected<void, Error> bind_name(Pane& pane, const std::string& name);
  std::expected<void, Error> type_keys(Pane& pane, const std::vector<std::string>& keys);
  void observe(Pane& pane, Clock::time_point now);
  void settle(Pane& pane);
  void read_state(Pane& pane);
  // A pane's and an agent's record as JSON text, keys in byte order,
  // added to `out`; or made on their own.
  void pane_record(std::string& out, const Pane& pane) const;
  void agent_record(std::string& out, const Pane& pane) const;
  std::string pane_record(const Pane& pane) const;
  std::string agent_record(const Pane& pane) const;

  Settings settings_;
  std::vector<std::unique_ptr<Pane>> panes_;
  std::vector<Workspace> workspaces_;
  std::map<std::string, std::string> names_;            // agent name -> pane id
  std::map<std::string, Clock::time_point> starting_;   // pane id -> end of its start
  std::map<std::string, Clock::time_point> next_look_;  // pane id -> next look at its program
  std::unordered_map<Pane*, Clock::time_point> stirred_;
  std::string focus_;
  std::vector<Change> changes_;
  uint64_t generation_ = 0;
  uint64_t pane_count_ = 0;
  uint64_t workspace_count_ = 0;
  uint64_t report_count_ = 0;
  uint64_t state_counter_ = 0;
};

// 1 to 32 bytes: a lower-case ASCII letter, then lower-case letters, digits, "-" or "_".
bool valid_agent_name(std::string_view name);

}  // namespace panex
