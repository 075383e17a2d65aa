// The launcher over the pane-server command line. Every agent it starts
// runs in the service's own instance; only `current_pane` asks the
// person's. Most kinds start through the server's own agent start; Mistral
// Vibe and OpenCode get their command line typed into the pane, every word
// quoted, and the pane is watched until the agent shows up. Whether a
// kind's program is installed at all it asks a finder (the set-up's search
// of the path), so a new agent fails before a terminal opens for it.
//
// It lists apart from the rest of the pane-server client because it reads
// the agents' screens (the question parsers) and the task's model words.
// Holds no state of its own: any number of threads may call it at once.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/clock/clock.h"
#include "panex/flocket.h"
#include "panex/launcher.h"
#include "setup_agents/setup_agents.h"

namespace panex {

// The talk tools' arguments for an agent (name, kind), or why there are
// none; given by agent messaging, which holds the tokens and the socket.
using Wiring = std::function<std::expected<std::vector<std::string>, std::string>(const std::string& name,
                                                                                  const std::string& kind)>;

// Where a kind's program is, or none when it isn't installed.
using Finder = std::function<std::optional<std::filesystem::path>(setup_agents::Kind)>;

class PanexLauncher : public Launcher {
 public:
  PanexLauncher(
      Flocket yours, Flocket own, Wiring wiring = {}, clocks::Clock& clock = clocks::real(),
      Finder finder = [](setup_agents::Kind kind) { return setup_agents::find(kind); });

  Result<Pane> current_pane() override;
  std::optional<std::string> missing(const std::string& kind) override;
  Result<Opened> open(const std::string& cwd, const std::string& label) override;
  Result<bool> start_model(const std::string& name, const std::string& kind, const std::string& pane,
                           const std::optional<std::string>& model) override;
  Result<bool> resume_as(const std::string& name, const std::string& pane, const std::string& session,
                         const std::string& kind) override;
  Done wait_ready(const std::string& name, std::chrono::nanoseconds timeout) override;
  Done close(const Opened& opened) override;
  Done prompt(const std::string& name, const std::string& text) override;

  // Empty without a wiring, while the setting `agents_talk` is off (read
  // on each call) or when the wiring fails.
  std::vector<std::string> talk_args(const std::string& name, const std::string& kind) const;
  Result<bool> start_vibe(const std::string& name, const std::string& pane, const std::vector<std::string>& extra);
  Result<bool> start_opencode(const std::string& name, const std::string& pane, const std::vector<std::string>& extra);

 private:
  struct Typed;
  // Types `line` into the pane and waits a minute for the agent to show.
  Result<bool> come_up(const std::string& name, const std::string& pane, const std::string& line, const Typed& typed);

  Flocket yours_;
  Flocket own_;
  Wiring wiring_;
  clocks::Clock* clock_;
  Finder finder_;
};

// The word as one shell word in single quotes.
std::string shell_quoted(std::string_view word);

// Whether an OpenCode session id has its shape ("ses_", then letters and
// digits, 5 to 64 bytes in all), so it may be typed into a shell. Mistral
// Vibe's ids are checked as `session::files::hex_id`.
bool opencode_session_id(std::string_view id);

}  // namespace panex
