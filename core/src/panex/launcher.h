// How the service starts, resumes, prompts and closes agents, without
// knowing the pane server: the launching code (new agents, the ready
// agent, moves, task starts) holds a `Launcher`; `panex::PanexLauncher`
// (panex_launcher/panex_launcher.h) is the one over the pane-server command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "agent_kind/agent_kind.h"
#include "panex/records.h"
#include "panex/verbs.h"

namespace panex {

class Launcher {
 public:
  virtual ~Launcher() = default;

  // The pane the person's own pane-server session reports as current.
  virtual Result<Pane> current_pane() = 0;
  // The sentence saying the kind's program isn't installed, naming it and
  // how to install it; none when it is there. Asked before a terminal is
  // opened for a new agent.
  virtual std::optional<std::string> missing(const std::string& kind) = 0;
  virtual Result<Opened> open(const std::string& cwd, const std::string& label) = 0;
  // The starts give true when the agent came up but can't take a prompt
  // yet (the server said so, or its screen shows a question).
  virtual Result<bool> start_model(const std::string& name, const std::string& kind, const std::string& pane,
                                   const std::optional<std::string>& model) = 0;
  virtual Result<bool> resume_as(const std::string& name, const std::string& pane, const std::string& session,
                                 const std::string& kind) = 0;
  // Until the agent is idle.
  virtual Done wait_ready(const std::string& name, std::chrono::nanoseconds timeout) = 0;
  virtual Done close(const Opened& opened) = 0;
  virtual Done prompt(const std::string& name, const std::string& text) = 0;

  Result<bool> start(const std::string& name, const std::string& kind, const std::string& pane) {
    return start_model(name, kind, pane, std::nullopt);
  }
  // A Claude Code conversation.
  Result<bool> resume(const std::string& name, const std::string& pane, const std::string& session) {
    return resume_as(name, pane, session, std::string(agent_kind::word(agent_kind::Kind::claude)));
  }
};

}  // namespace panex
